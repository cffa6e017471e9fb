/*
 * Plays a radio on the master side of a pseudo-terminal. One thread sleeps until the controller
 * writes, a front-panel call wakes it or something falls due; each round it reads questions, lets
 * CivRadio answer, adds reports and writes what is due. Nothing is sent directly: book() gives
 * each frame its turn on a simulated bus, and flush() writes it once its end has come. The public
 * methods share the radio with the thread under m_mutex, and start() has to succeed before
 * anything moves on the line.
 */
#include "CivTransceiver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{
constexpr double kBitsPerByte = 10; // start bit, eight data bits, stop bit
constexpr qsizetype kLongestFrame = 64;
constexpr quint8 kPreamble = 0xFE;
constexpr char kEnd = char(0xFD);
constexpr std::size_t kKeptFrames = 256;

// The termios constant of a speed; B0 when there is none.
speed_t lineSpeed(int baud)
{
    switch (baud) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// Reads errno, so it has to follow the failed call directly.
QString systemError(const char* what)
{
    return QLatin1String(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

CivTransceiver::CivTransceiver(int baud, quint8 address, double answerMs)
    : m_baud(baud), m_answerMs(answerMs), m_radio(address)
{
}

CivTransceiver::~CivTransceiver()
{
    if (m_thread.joinable()) {
        // The flag goes up before the wake-up; the other way round the thread could swallow the
        // byte, see no stop and sleep on. The descriptors are closed only after the join, as the
        // thread uses them until then.
        m_stop = true;
        wake();
        m_thread.join();
    }
    for (int fd : {m_master, m_slave, m_wake[0], m_wake[1]}) {
        // -1 marks what was never opened, so a start() that failed halfway is cleaned up here too.
        if (fd >= 0)
            ::close(fd);
    }
}

bool CivTransceiver::start()
{
    if (lineSpeed(m_baud) == B0) {
        m_error = QStringLiteral("no such line speed: ") + QString::number(m_baud);
        return false;
    }
    // Non-blocking, because readFromController() reads until nothing is left and flush() must not
    // hang when nobody empties the line.
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = systemError("pseudo-terminal");
        return false;
    }
    m_device = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line{};
    if (m_slave < 0 || tcgetattr(m_slave, &line) != 0) {
        m_error = systemError("opening the pseudo-terminal's device");
        return false;
    }
    // Raw mode keeps the terminal from echoing or translating bytes; the bus echo comes from
    // hear().
    cfmakeraw(&line);
    cfsetspeed(&line, lineSpeed(m_baud));
    if (tcsetattr(m_slave, TCSANOW, &line) != 0 || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = systemError("setting up the line");
        return false;
    }
    // Last, because run() uses the descriptors without a lock.
    m_thread = std::thread([this] { run(); });
    return true;
}

void CivTransceiver::tune(qint64 hz)
{
    {
        // Released before wake(), so the thread doesn't wake up only to wait for the mutex.
        const std::lock_guard lock(m_mutex);
        m_radio.tune(hz, panelTime());
        m_frequencyChanged = true;
    }
    wake();
}

KnobTurn CivTransceiver::turnKnob(int stepHz, int periodMs)
{
    KnobTurn turn;
    {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point at = panelTime();
        turn = m_radio.turnKnob(stepHz, periodMs, at);
        // Counts the starting position as reported, so the first report comes with the first step.
        m_reportedAt = at;
    }
    wake();
    return turn;
}

void CivTransceiver::holdKnob()
{
    {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point at = panelTime();
        // Where the knob stops is news when it stepped since the last report.
        if (m_radio.frequencyAt(at) != m_radio.frequencyAt(m_reportedAt))
            m_frequencyChanged = true;
        // After the comparison, which needs the turn to tell the two moments apart.
        m_radio.holdKnob(at);
    }
    wake();
}

void CivTransceiver::setMode(CivRadio::Mode mode, bool data)
{
    {
        const std::lock_guard lock(m_mutex);
        m_radio.setMode(mode, data);
        m_modeChanged = true;
    }
    wake();
}

void CivTransceiver::setMeter(int raw)
{
    const std::lock_guard lock(m_mutex);
    m_radio.setMeter(raw);
}

void CivTransceiver::setTransceive(bool on)
{
    const std::lock_guard lock(m_mutex);
    m_radio.setTransceive(on);
    m_reportedAt = Clock::now();
}

void CivTransceiver::setAnswering(bool on)
{
    const std::lock_guard lock(m_mutex);
    m_answering = on;
}

qint64 CivTransceiver::frequencyHz() const
{
    const std::lock_guard lock(m_mutex);
    return m_radio.frequencyAt(Clock::now());
}

int CivTransceiver::frequencyReads() const
{
    const std::lock_guard lock(m_mutex);
    return m_radio.frequencyReads();
}

int CivTransceiver::modeReads() const
{
    const std::lock_guard lock(m_mutex);
    return m_radio.modeReads();
}

int CivTransceiver::reports() const
{
    const std::lock_guard lock(m_mutex);
    return m_reports;
}

CivTransceiver::Clock::duration CivTransceiver::busyTime() const
{
    const std::lock_guard lock(m_mutex);
    return m_busyTime;
}

std::vector<CivTransceiver::Heard> CivTransceiver::takeHeard()
{
    const std::lock_guard lock(m_mutex);
    std::vector<Heard> heard(m_heardFrames.begin(), m_heardFrames.end());
    m_heardFrames.clear();
    return heard;
}

void CivTransceiver::run()
{
    while (!m_stop) {
        pollfd watched[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        Clock::time_point next;
        {
            // Held only for the look at the plan, not during the wait, or the public methods would
            // block. A change made in between leaves a byte in the pipe, and ppoll() returns at
            // once.
            const std::lock_guard lock(m_mutex);
            next = nextEvent(Clock::now());
        }
        timespec timeout{};
        if (next != Clock::time_point::max()) {
            // An event already past gives zero, since a negative timeout is an error.
            const auto left = std::max(Clock::duration::zero(), next - Clock::now());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timeout.tv_sec = time_t(seconds.count());
            timeout.tv_nsec = long(std::chrono::nanoseconds(left - seconds).count());
        }
        // No timeout when nothing is planned. Nanoseconds matter: a byte at 19200 baud takes about
        // 0.52 ms.
        ppoll(watched, 2, next == Clock::time_point::max() ? nullptr : &timeout, nullptr);
        char drain[64];
        while (::read(m_wake[0], drain, sizeof drain) > 0) {
        }
        const Clock::time_point now = Clock::now();
        const std::lock_guard lock(m_mutex);
        // Questions come before reports: a question just read books the bus, and a report due in
        // the same round waits behind it.
        if (watched[0].revents & POLLIN)
            readFromController(now);
        reportChanges(now);
        flush(now);
    }
}

void CivTransceiver::wake()
{
    const char byte = 0;
    // A failed write does no harm: a full pipe already holds bytes that wake the thread, and
    // before start() there is no thread to wake.
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
}

void CivTransceiver::readFromController(Clock::time_point now)
{
    char buffer[256];
    for (ssize_t got; (got = ::read(m_master, buffer, sizeof buffer)) > 0;)
        m_heard.append(buffer, got);
    for (;;) {
        // Bytes before a preamble are noise on the line.
        const qsizetype start = m_heard.indexOf(QByteArray(2, char(kPreamble)));
        // Without a preamble the last byte stays, as it may be the first FE of a pair whose second
        // is still to come.
        m_heard.remove(0, start < 0 ? std::max<qsizetype>(0, m_heard.size() - 1) : start);
        const qsizetype end = m_heard.indexOf(kEnd);
        if (end < 0) {
            // This long without an end is no frame; dropping it keeps the buffer from growing.
            if (m_heard.size() > kLongestFrame)
                m_heard.clear();
            return;
        }
        hear(m_heard.left(end + 1), now);
        m_heard.remove(0, end + 1);
    }
}

void CivTransceiver::hear(const QByteArray& frame, Clock::time_point now)
{
    // At a wrong speed the frame leaves no trace: no echo, no record, no bus time.
    if (!lineSpeedMatches())
        return;
    m_heardFrames.push_back({now, frame});
    if (m_heardFrames.size() > kKeptFrames)
        m_heardFrames.pop_front();
    // Everyone on the wire hears the frame, its sender too.
    const Clock::time_point arrived = book(frame, now);
    if (!m_answering)
        return;
    // The dial is read when the question has fully arrived, not when its bytes were read. On a
    // free bus at 19200 baud, a six-byte question begun at 0 arrives at 3.125 ms; with 2 ms to
    // answer, the eleven-byte reply runs from 5.125 to about 10.854 ms.
    const QByteArray reply = m_radio.answer(frame, arrived);
    m_answeredUpTo = std::max(m_answeredUpTo, arrived);
    if (!reply.isEmpty())
        book(reply, arrived + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double, std::milli>(m_answerMs)));
}

void CivTransceiver::reportChanges(Clock::time_point now)
{
    if (!m_radio.transceive() || !m_answering) {
        // Changes made meanwhile are forgotten, not saved up for when reporting is on again.
        m_frequencyChanged = m_modeChanged = false;
        m_reportedAt = now;
        return;
    }
    // Any number of steps since the last report makes one report, which tells the position at
    // `now`. While the bus is busy, m_reportedAt stays put and the step remains due.
    const std::optional<Clock::time_point> step = m_radio.nextKnobStep(m_reportedAt);
    if (step && *step <= now)
        m_frequencyChanged = true;
    // The radio waits for a free bus and then tells where it stands.
    if ((!m_frequencyChanged && !m_modeChanged) || m_busFreeAt > now)
        return;
    if (m_frequencyChanged) {
        book(m_radio.frequencyReport(now), now);
        ++m_reports;
    }
    if (m_modeChanged) {
        // Also booked from `now`, but book() puts it behind a frequency report just made.
        book(m_radio.modeReport(), now);
        ++m_reports;
    }
    m_frequencyChanged = m_modeChanged = false;
    m_reportedAt = now;
}

void CivTransceiver::flush(Clock::time_point now)
{
    // Looking at the front is enough: book() hands out end times that never go back. A frame is
    // written in one piece at its end time.
    while (!m_outputs.empty() && m_outputs.front().at <= now) {
        const QByteArray& bytes = m_outputs.front().bytes;
        // Nobody reading the line loses what passed meanwhile, as a serial port does.
        [[maybe_unused]] const ssize_t written = ::write(m_master, bytes.constData(), bytes.size());
        m_outputs.pop_front();
    }
}

CivTransceiver::Clock::time_point CivTransceiver::book(const QByteArray& bytes,
                                                       Clock::time_point earliest)
{
    m_busyTime += wireTime(bytes.size());
    // Starts at `earliest` or when the bus is free, whichever is later. Waiting, such as the
    // answer delay, isn't counted as busy time.
    m_busFreeAt = std::max(earliest, m_busFreeAt) + wireTime(bytes.size());
    m_outputs.push_back({m_busFreeAt, bytes});
    return m_busFreeAt;
}

CivTransceiver::Clock::time_point CivTransceiver::nextEvent(Clock::time_point now) const
{
    Clock::time_point next = Clock::time_point::max();
    if (!m_outputs.empty())
        next = m_outputs.front().at;
    if (!m_radio.transceive() || !m_answering)
        return next;
    // Has to follow the conditions of reportChanges(): a time too early makes the thread spin, one
    // too late delays the report.
    if (m_frequencyChanged || m_modeChanged)
        return std::min(next, std::max(now, m_busFreeAt));
    const std::optional<Clock::time_point> step = m_radio.nextKnobStep(m_reportedAt);
    return step ? std::min(next, std::max(*step, m_busFreeAt)) : next;
}

CivTransceiver::Clock::time_point CivTransceiver::panelTime() const
{
    return std::max(Clock::now(), m_answeredUpTo);
}

bool CivTransceiver::lineSpeedMatches() const
{
    termios line{};
    // Asked anew for each frame, since the controller may change the speed at any time. The
    // settings belong to the terminal, so m_slave shows what was set through another descriptor.
    return tcgetattr(m_slave, &line) == 0 && cfgetospeed(&line) == lineSpeed(m_baud);
}

CivTransceiver::Clock::duration CivTransceiver::wireTime(qsizetype bytes) const
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(bytes) * kBitsPerByte / m_baud));
}
