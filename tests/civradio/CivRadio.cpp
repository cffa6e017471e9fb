/*
 * Answers CI-V frames from memory alone. answer() checks the envelope, strips it and passes
 * command and data to handle(), which picks a handler; the handler returns a bare payload (the
 * data asked for, FB or FA) and answer() wraps it for the sender. An empty payload means silence.
 * The dial lives in m_vfoHz while the knob stands and in m_knob while it turns, so reads of the
 * selected VFO go through frequencyAt(), and code that moves VFO values about must hold the knob
 * first.
 */
#include "CivRadio.h"

#include <algorithm>

namespace
{
constexpr quint8 kPreamble = 0xFE;
constexpr quint8 kEnd = 0xFD;
constexpr quint8 kOk = 0xFB;
constexpr quint8 kNg = 0xFA;
constexpr int kFrequencyBytes = 5;

// Commands (Icom's numbers).
constexpr quint8 kReportFrequency = 0x00;
constexpr quint8 kReportMode = 0x01;
constexpr quint8 kReadFrequency = 0x03;
constexpr quint8 kReadMode = 0x04;
constexpr quint8 kSetFrequency = 0x05;
constexpr quint8 kSetMode = 0x06;
constexpr quint8 kSelectVfo = 0x07;
constexpr quint8 kSplit = 0x0F;
constexpr quint8 kMeter = 0x15;
constexpr quint8 kIdentify = 0x19;
constexpr quint8 kSettings = 0x1A;
constexpr quint8 kTransmit = 0x1C;
constexpr quint8 kVfoFrequency = 0x25;
constexpr quint8 kVfoMode = 0x26;

// Sub-commands and setting numbers.
constexpr quint8 kSMeter = 0x02;
constexpr quint8 kFilterWidth = 0x03;
constexpr quint8 kMenu = 0x05;
constexpr quint8 kDataMode = 0x06;
const QByteArray kTransceiveItem = QByteArray::fromHex("0071");

QByteArray bytes(std::initializer_list<quint8> values)
{
    QByteArray out;
    for (quint8 value : values)
        out.append(char(value));
    return out;
}

// Takes 0 to 99 only; 47 becomes 0x47.
quint8 bcdByte(int value)
{
    return quint8((value / 10) << 4 | value % 10);
}

// Two decimal digits, or -1 when the byte is no BCD.
int fromBcd(quint8 byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

// Five bytes, the lowest two digits first.
QByteArray frequencyBcd(qint64 hz)
{
    QByteArray out;
    // 14074000 goes out as 00 40 07 14 00. Ten digits fit; higher ones are dropped.
    for (int i = 0; i < kFrequencyBytes; ++i, hz /= 100)
        out.append(char(bcdByte(int(hz % 100))));
    return out;
}

std::optional<qint64> frequencyFromBcd(const QByteArray& data)
{
    if (data.size() != kFrequencyBytes)
        return std::nullopt;
    qint64 hz = 0;
    // From the last byte down, since it holds the highest digits: 00 40 07 14 00 grows through 14,
    // 1407 and 140740 to 14074000.
    for (int i = kFrequencyBytes - 1; i >= 0; --i) {
        const int digits = fromBcd(quint8(data[i]));
        if (digits < 0)
            return std::nullopt;
        hz = hz * 100 + digits;
    }
    return hz;
}
} // namespace

CivRadio::CivRadio(quint8 address) : m_address(address) {}

QByteArray CivRadio::answer(const QByteArray& frame, Clock::time_point at)
{
    constexpr int kShortest = 6; // FE FE to from command FD
    // The length is tested first, so the indexing after it stays within the frame.
    if (frame.size() < kShortest || quint8(frame[0]) != kPreamble ||
        quint8(frame[1]) != kPreamble || quint8(frame.back()) != kEnd ||
        quint8(frame[2]) != m_address)
        return {};
    // Set only once the frame has proved to be for this radio, so frames for others don't change
    // where answers go.
    m_controller = quint8(frame[3]);
    // Leaves out the five leading bytes and the closing FD: FE FE 94 E0 25 00 FD gives command 25
    // and data 00.
    const QByteArray reply = handle(quint8(frame[4]), frame.mid(5, frame.size() - 6), at);
    return reply.isEmpty() ? reply : this->frame(m_controller, reply);
}

QByteArray CivRadio::handle(quint8 command, const QByteArray& data, Clock::time_point at)
{
    switch (command) {
    case kReportFrequency:
    case kReadFrequency:
    case kSetFrequency:
    case kVfoFrequency:
        return handleFrequency(command, data, at);
    case kReportMode:
    case kReadMode:
    case kSetMode:
    case kVfoMode:
        return handleMode(command, data);
    case kSelectVfo:
        return handleVfo(data, at);
    default:
        return handleSetting(command, data);
    }
}

QByteArray CivRadio::handleFrequency(quint8 command, const QByteArray& data, Clock::time_point at)
{
    switch (command) {
    case kReadFrequency:
        ++m_frequencyReads;
        return bytes({command}) + frequencyBcd(frequencyAt(at));
    case kSetFrequency:
        return bytes({setFrequency(0, data, at) ? kOk : kNg});
    case kReportFrequency: // another controller's transceive data: taken, never answered
        setFrequency(0, data, at);
        return {};
    }
    // 25 00 is the selected VFO, 25 01 the other one.
    if (data.isEmpty() || quint8(data[0]) > 1)
        return bytes({kNg});
    // Relative to the selection, not A or B: with B selected, 1 means m_vfoHz[0].
    const int which = quint8(data[0]);
    if (data.size() > 1)
        return bytes({setFrequency(which, data.mid(1), at) ? kOk : kNg});
    if (which == 0)
        ++m_frequencyReads;
    // The knob moves the selected VFO only, so the other one is read straight from its slot. Only
    // reads of the selected one are counted.
    const qint64 hz = which == 0 ? frequencyAt(at) : m_vfoHz[1 - m_selected];
    return bytes({command, quint8(which)}) + frequencyBcd(hz);
}

// False leaves everything as it was: wrong length, a digit above 9, or zero hertz.
bool CivRadio::setFrequency(int which, const QByteArray& data, Clock::time_point at)
{
    const std::optional<qint64> hz = frequencyFromBcd(data);
    if (!hz || *hz <= 0)
        return false;
    if (which == 0)
        tune(*hz, at);
    else
        m_vfoHz[1 - m_selected] = *hz;
    return true;
}

QByteArray CivRadio::handleMode(quint8 command, const QByteArray& data)
{
    if (command == kReadMode) {
        ++m_modeReads;
        return bytes({command}) + modeBytes(false);
    }
    if (command == kVfoMode) {
        // 26 00 the selected VFO; the other one is kept the same here.
        if (data.isEmpty() || quint8(data[0]) > 1)
            return bytes({kNg});
        // The VFO number alone asks; anything longer sets and must hold mode, data flag and filter
        // after it.
        if (data.size() == 1) {
            ++m_modeReads;
            return bytes({command, quint8(data[0])}) + modeBytes(true);
        }
        return bytes({takeMode(data.mid(1), true) ? kOk : kNg});
    }
    // A report is another station's news: its mode is taken over but gets neither FB nor FA.
    const bool taken = takeMode(data, false);
    if (command == kReportMode)
        return {};
    return bytes({taken ? kOk : kNg});
}

QByteArray CivRadio::handleVfo(const QByteArray& data, Clock::time_point at)
{
    if (data.size() != 1)
        return bytes({kNg});
    const quint8 which = quint8(data[0]);
    constexpr quint8 kVfoA = 0x00, kVfoB = 0x01, kEqualize = 0xA0, kExchange = 0xB0;
    if (which != kVfoA && which != kVfoB && which != kEqualize && which != kExchange)
        return bytes({kNg});
    // Copied because holdKnob() clears it, and the turn has to go on afterwards.
    const std::optional<KnobTurn> knob = m_knob;
    // Writes the turning dial into its slot first; otherwise the copy, the exchange or a later
    // return to this VFO would use the frequency from before the turn.
    holdKnob(at);
    if (which == kEqualize)
        m_vfoHz[1 - m_selected] = m_vfoHz[m_selected];
    else if (which == kExchange)
        std::swap(m_vfoHz[0], m_vfoHz[1]);
    else
        m_selected = which;
    // The turn starts afresh at `at` from whatever the selected slot now holds: after an exchange
    // with A at 14074000 and B at 7074000, A goes on from 7074000.
    if (knob)
        turnKnob(knob->stepHz, knob->periodMs, at);
    return bytes({kOk});
}

QByteArray CivRadio::handleSetting(quint8 command, const QByteArray& data)
{
    const auto sub = [&data](quint8 value) { return !data.isEmpty() && quint8(data[0]) == value; };
    // The reading is sent as four decimal digits: 120 gives 01 20, 255 gives 02 55.
    if (command == kMeter && data.size() == 1 && sub(kSMeter))
        return bytes({kMeter, kSMeter, bcdByte(m_meter / 100), bcdByte(m_meter % 100)});
    if (command == kIdentify && data == bytes({0x00}))
        return bytes({kIdentify, 0x00, m_address});
    // Split has no state here: the answer is always 00, and an attempt to set it falls through to
    // FA.
    if (command == kSplit && data.isEmpty())
        return bytes({kSplit, 0x00});
    if (command == kTransmit && data == bytes({0x00}))
        return bytes({kTransmit, 0x00, 0x00});
    if (command == kSettings && sub(kFilterWidth)) {
        if (data.size() == 1)
            return bytes({kSettings, kFilterWidth, bcdByte(m_width)});
        // data[1] exists here: sub() needs one byte and the case of exactly one has returned. The
        // index travels as BCD but is kept as a plain number, so 0x31 is stored as 31.
        const int width = fromBcd(quint8(data[1]));
        if (data.size() != 2 || width < 0 || width > 40)
            return bytes({kNg});
        m_width = quint8(width);
        return bytes({kOk});
    }
    if (command == kSettings && sub(kDataMode)) {
        if (data.size() == 1)
            return bytes({kSettings, kDataMode, quint8(m_data), quint8(m_data ? m_filter : 0)});
        // 1 to 3 all switch data mode on and read back as 1.
        if (data.size() < 2 || quint8(data[1]) > 3)
            return bytes({kNg});
        m_data = quint8(data[1]) != 0;
        return bytes({kOk});
    }
    // mid() gives fewer bytes when data is short, so a cut-off item number doesn't match and ends
    // in FA. Three bytes ask, four set.
    if (command == kSettings && sub(kMenu) && data.mid(1, 2) == kTransceiveItem) {
        if (data.size() == 3)
            return bytes({kSettings, kMenu}) + kTransceiveItem + bytes({quint8(m_transceive)});
        if (data.size() != 4 || quint8(data[3]) > 1)
            return bytes({kNg});
        m_transceive = quint8(data[3]) == 1;
        return bytes({kOk});
    }
    return bytes({kNg});
}

QByteArray CivRadio::modeBytes(bool withData) const
{
    return withData ? bytes({m_mode, quint8(m_data), m_filter}) : bytes({m_mode, m_filter});
}

bool CivRadio::takeMode(const QByteArray& data, bool withData)
{
    // With data: exactly mode, data flag and filter. Without: the mode and, if sent, a filter;
    // when it is left out the old filter stays.
    const int wanted = withData ? 3 : 1;
    if (data.size() < wanted || data.size() > wanted + (withData ? 0 : 1))
        return false;
    const quint8 mode = quint8(data[0]);
    constexpr quint8 kHighestMode = 0x08; // RTTY-R; 06 is not used
    if (mode > kHighestMode || mode == 0x06)
        return false;
    const int filterAt = withData ? 2 : 1;
    if (data.size() > filterAt) {
        const quint8 filter = quint8(data[filterAt]);
        // Both checks come before the first write, so a refused frame changes nothing.
        if (filter < 1 || filter > 3)
            return false;
        m_filter = filter;
    }
    m_mode = mode;
    if (withData)
        m_data = quint8(data[1]) != 0;
    return true;
}

qint64 CivRadio::frequencyAt(Clock::time_point at) const
{
    if (!m_knob)
        return m_vfoHz[m_selected];
    // A knob turning down would pass zero; the dial stops at 1 Hz instead.
    return std::max(m_knob->position(at), qint64(1));
}

void CivRadio::tune(qint64 hz, Clock::time_point at)
{
    m_vfoHz[m_selected] = hz;
    // A turning knob keeps its step and period but counts from the new frequency and moment;
    // otherwise frequencyAt() would go on from the old start.
    if (m_knob) {
        m_knob->fromHz = hz;
        m_knob->since = at;
    }
}

KnobTurn CivRadio::turnKnob(int stepHz, int periodMs, Clock::time_point at)
{
    // frequencyAt() still sees the former turn here, so a new turn carries on from where that one
    // stands. The period is at least 1 because nextKnobStep() divides by it.
    m_knob = KnobTurn{frequencyAt(at), stepHz, std::max(1, periodMs), at};
    return *m_knob;
}

void CivRadio::holdKnob(Clock::time_point at)
{
    // Must come before the reset, which discards the turn that the position is worked out from.
    m_vfoHz[m_selected] = frequencyAt(at);
    m_knob.reset();
}

std::optional<CivRadio::Clock::time_point> CivRadio::nextKnobStep(Clock::time_point after) const
{
    if (!m_knob)
        return std::nullopt;
    const std::chrono::milliseconds period(m_knob->periodMs);
    // Whole periods gone by, so the result lies strictly after `after`: with 100 ms steps, both
    // 200 and 250 ms after the start give 300.
    const auto steps = after < m_knob->since ? 0 : (after - m_knob->since) / period;
    return m_knob->since + (steps + 1) * period;
}

void CivRadio::setMode(Mode mode, bool data)
{
    m_mode = mode;
    m_data = data;
}

QByteArray CivRadio::frequencyReport(Clock::time_point at) const
{
    return frame(broadcastAddress, bytes({kReportFrequency}) + frequencyBcd(frequencyAt(at)));
}

QByteArray CivRadio::modeReport() const
{
    return frame(broadcastAddress, bytes({kReportMode}) + modeBytes(false));
}

QByteArray CivRadio::frame(quint8 to, const QByteArray& payload) const
{
    return bytes({kPreamble, kPreamble, to, m_address}) + payload + bytes({kEnd});
}
