/*
 * Plays a transceiver in memory, with the timing of a real bus. An exchange first gets its place
 * on the bus from book(), which moves m_busFreeAt on, and waitForTheBus() then blocks the calling
 * thread until that moment. The VFO in use lives in m_state and the other in m_other, so a change
 * of VFO swaps the two. While a knob turns, the frequency is not stored but worked out by dialAt()
 * from the turn's start. Every operation that needs an answer begins with requireAnswer(), which
 * throws while the radio is switched off.
 */
#include "SimulatedRadio.h"

#include "CommanderError.h"
#include "HamlibRadio.h"

#include <algorithm>
#include <cmath>
#include <hamlib/rig.h>
#include <numbers>
#include <thread>

namespace
{
// Slow fading between about S4 and S9+10, one cycle every 60 reads, plus a little noise.
constexpr double kMeanDb = -12;
constexpr double kSwingDb = 20;
constexpr double kCycleReads = 60;
constexpr int kNoiseDb = 3;
constexpr qint64 kHighestHz = 100'000'000'000;

using Clock = KnobTurn::Clock;

// The cast cuts fractions finer than a clock tick; without it a floating-point duration would not
// convert to the clock's own.
Clock::duration millis(double ms)
{
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(ms));
}
} // namespace

SimulatedRadio::SimulatedRadio(std::optional<quint32> seed, int baud)
    : m_random(seed ? *seed : std::random_device{}()), m_bus(BusModel::Protocol::Civ, baud)
{
}

QString SimulatedRadio::description() const
{
    return QStringLiteral("simulated transceiver");
}

void SimulatedRadio::open()
{
    requireAnswer();
    m_open = true;
}

void SimulatedRadio::close()
{
    m_open = false;
}

double SimulatedRadio::read(RadioReading reading, RadioState& state, Clock::time_point notBefore)
{
    requireAnswer();
    // The radio takes its reading when the question has arrived, and the answer has passed the
    // bus busMs after the start.
    const double busMs = m_bus.busMs(reading);
    // Booked before the value is taken, because the moment of a frequency reading depends on when
    // the exchange gets the bus.
    const Clock::time_point start = book(busMs, reading, notBefore);
    const RadioState known = state;
    switch (reading) {
    case RadioReading::Frequency:
        // The dial is taken where the question ends, so a turning knob is reported as it stood
        // then and not as it stands when the answer is in.
        state.frequencyHz = dialAt(start + millis(m_bus.cost(reading).questionMs(m_bus.baud())));
        break;
    case RadioReading::Mode:
        state.mode = m_state.mode;
        state.passbandHz = m_state.passbandHz;
        break;
    case RadioReading::Strength:
        // A held value does not advance m_reads, so the fading later goes on from where it
        // stopped.
        state.strengthDb = m_heldStrength ? *m_heldStrength : fadedStrength();
        break;
    }
    // An answer that repeats what the caller knows looks the same whenever it arrives, so only
    // a new value waits for its frames; that spares the host a wake-up per read.
    if (state != known)
        waitForTheBus();
    return busMs;
}

double SimulatedRadio::setFrequency(qint64 hz, Clock::time_point notBefore)
{
    requireAnswer();
    const double busMs = set(RigStep::Kind::Frequency, notBefore);
    // The range is checked here, after the exchange was booked and waited for, so a refused
    // frequency takes bus time as well.
    tune(m_vfo, hz);
    return busMs;
}

double SimulatedRadio::setMode(const QString& mode, int passbandHz, Clock::time_point notBefore)
{
    requireAnswer();
    const double busMs = set(RigStep::Kind::Mode, notBefore);
    takeMode(m_vfo, mode, passbandHz);
    return busMs;
}

void SimulatedRadio::setPtt(int ptt)
{
    requireAnswer();
    // Waits for the exchange under way but books none, so keying does not show in the log.
    waitForTheBus();
    if (ptt < RIG_PTT_OFF || ptt > RIG_PTT_ON_DATA)
        throw CommanderError(QStringLiteral("no such PTT: ") + QString::number(ptt), -RIG_EINVAL);
    m_ptt = ptt;
}

void SimulatedRadio::setVfo(const QString& vfo)
{
    requireAnswer();
    waitForTheBus();
    const int index = vfoIndex(vfo);
    if (index == m_vfo)
        return;
    // The VFO left keeps the frequency it has now; a turning knob turns the one taken.
    const Clock::time_point now = Clock::now();
    const qint64 dial = dialAt(now);
    // Saved before m_state is overwritten. With 14100000 on VFOA's dial and 14074000 in m_other,
    // m_state ends with 14074000, m_other with 14100000 and m_vfo with 1.
    OtherVfo left{dial, m_state.mode, m_state.passbandHz};
    m_state.frequencyHz = m_other.frequencyHz;
    m_state.mode = m_other.mode;
    m_state.passbandHz = m_other.passbandHz;
    m_other = std::move(left);
    m_vfo = index;
    if (m_knob) {
        m_knob->fromHz = m_state.frequencyHz;
        m_knob->since = now;
    }
}

void SimulatedRadio::setSplit(bool on, const QString& txVfo)
{
    requireAnswer();
    waitForTheBus();
    // Looked up first, since it throws for an unknown VFO and split must then stay as it was.
    // currVFO is resolved to an index now, so a later change of VFO does not move the transmit
    // VFO.
    m_txVfo = vfoIndex(txVfo);
    m_split = on;
}

void SimulatedRadio::setSplitFrequency(qint64 hz)
{
    // Works whether split is on or not; where the transmit VFO is the one in use, this tunes the
    // dial itself.
    setFrequencyOf(vfoName(m_txVfo), hz);
}

void SimulatedRadio::setSplitMode(const QString& mode, int passbandHz)
{
    setModeOf(vfoName(m_txVfo), mode, passbandHz);
}

void SimulatedRadio::setFrequencyOf(const QString& vfo, qint64 hz)
{
    requireAnswer();
    // An unknown VFO throws here, before any bus time is booked.
    const int index = vfoIndex(vfo);
    set(RigStep::Kind::Frequency, {});
    tune(index, hz);
}

void SimulatedRadio::setModeOf(const QString& vfo, const QString& mode, int passbandHz)
{
    requireAnswer();
    const int index = vfoIndex(vfo);
    set(RigStep::Kind::Mode, {});
    takeMode(index, mode, passbandHz);
}

void SimulatedRadio::setPowerstat(int status)
{
    // There is no requireAnswer() in this method, since it would keep a radio that is off from
    // being switched on.
    if (status != RIG_POWER_OFF && status != RIG_POWER_ON)
        throw CommanderError(QStringLiteral("the simulated transceiver is only on (1) or off (0)"),
                             -RIG_EINVAL);
    setPowered(status == RIG_POWER_ON);
}

RadioSetup SimulatedRadio::setup() const
{
    RadioSetup setup;
    // It takes any mode hamlib names; these are the ones programs look for.
    setup.modes = RIG_MODE_AM | RIG_MODE_CW | RIG_MODE_USB | RIG_MODE_LSB | RIG_MODE_RTTY |
                  RIG_MODE_FM | RIG_MODE_WFM | RIG_MODE_CWR | RIG_MODE_RTTYR | RIG_MODE_PKTLSB |
                  RIG_MODE_PKTUSB | RIG_MODE_PKTFM;
    setup.pttType = RIG_PTT_RIG_MICDATA;
    setup.vfo = vfoName(m_vfo);
    // The indexes are 0 and 1, so 1 - m_vfo is the other one.
    setup.otherVfo = vfoName(1 - m_vfo);
    setup.otherFrequencyHz = m_other.frequencyHz;
    setup.otherMode = m_other.mode;
    setup.otherPassbandHz = m_other.passbandHz;
    setup.ptt = m_ptt;
    setup.split = m_split;
    setup.txVfo = vfoName(m_txVfo);
    setup.power = m_powered ? RIG_POWER_ON : RIG_POWER_OFF;
    return setup;
}

void SimulatedRadio::holdStrength(std::optional<int> dbOverS9)
{
    m_heldStrength = dbOverS9;
}

KnobTurn SimulatedRadio::turnKnob(int stepHz, int periodMs)
{
    const Clock::time_point now = Clock::now();
    // dialAt() still sees the previous turn here, so a new turn starts from where the knob has got
    // to. A period below 1 ms is raised to 1.
    m_knob = KnobTurn{dialAt(now), stepHz, std::max(1, periodMs), now};
    return *m_knob;
}

void SimulatedRadio::holdKnob()
{
    // Must come before the reset: without a knob dialAt() returns the stored frequency, and the
    // distance turned would be lost.
    m_state.frequencyHz = dialAt(Clock::now());
    m_knob.reset();
}

void SimulatedRadio::setPowered(bool on)
{
    // Switching on does not open the radio again; open() has to be called for that.
    m_powered = on;
    if (!on) {
        m_open = false;
        m_ptt = RIG_PTT_OFF; // a radio switched off sends nothing
    }
}

int SimulatedRadio::vfoIndex(const QString& vfo) const
{
    if (vfo == QLatin1String("currVFO"))
        return m_vfo;
    if (vfo == QLatin1String("VFOA"))
        return 0;
    if (vfo == QLatin1String("VFOB"))
        return 1;
    throw CommanderError(QStringLiteral("the simulated transceiver has no VFO ") + vfo,
                         -RIG_EINVAL);
}

QString SimulatedRadio::vfoName(int index)
{
    return index == 0 ? QStringLiteral("VFOA") : QStringLiteral("VFOB");
}

void SimulatedRadio::requireFrequency(qint64 hz)
{
    if (hz <= 0 || hz > kHighestHz)
        throw CommanderError(QStringLiteral("frequency out of range: ") + QString::number(hz),
                             -RIG_EINVAL);
}

void SimulatedRadio::requireMode(const QString& mode)
{
    if (!HamlibRadio::isKnownMode(mode))
        throw CommanderError(QStringLiteral("unknown mode: ") + mode, -RIG_EINVAL);
}

void SimulatedRadio::requireAnswer() const
{
    // As a radio switched off: no answer within hamlib's time.
    if (!m_powered)
        throw CommanderError(QStringLiteral("the simulated transceiver is switched off"),
                             -RIG_ETIMEOUT);
}

void SimulatedRadio::tune(int vfo, qint64 hz)
{
    requireFrequency(hz);
    // The knob acts on the VFO in use, so tuning the other one leaves the turn alone.
    if (vfo != m_vfo) {
        m_other.frequencyHz = hz;
        return;
    }
    m_state.frequencyHz = hz;
    if (m_knob) {
        m_knob->fromHz = hz;
        m_knob->since = Clock::now();
    }
}

void SimulatedRadio::takeMode(int vfo, const QString& mode, int passbandHz)
{
    // Checked before anything is stored, so an unknown mode changes neither mode nor passband.
    requireMode(mode);
    const bool inUse = vfo == m_vfo;
    (inUse ? m_state.mode : m_other.mode) = mode;
    // A negative passband keeps the width the VFO has.
    if (passbandHz >= 0)
        (inUse ? m_state.passbandHz : m_other.passbandHz) = passbandHz;
}

Clock::time_point SimulatedRadio::book(double busMs, std::optional<RadioReading> reading,
                                       Clock::time_point notBefore)
{
    // The caller's clock, when it gives one, so that its count of the bus matches ours.
    const Clock::time_point start =
        std::max(m_busFreeAt, notBefore == Clock::time_point{} ? Clock::now() : notBefore);
    // With the bus free at 100 ms, a caller at 90 ms and an exchange of 10 ms, the start is 100
    // and the bus is free again at 110.
    m_busFreeAt = start + millis(busMs);
    m_log.push_back({start, busMs, reading});
    if (m_log.size() > loggedExchanges)
        m_log.pop_front();
    return start;
}

double SimulatedRadio::set(RigStep::Kind kind, Clock::time_point notBefore)
{
    // The radio answers a setting (FB, or FA when it refuses) once it has carried it out.
    const double busMs = m_bus.busMs(kind);
    book(busMs, std::nullopt, notBefore);
    waitForTheBus();
    return busMs;
}

void SimulatedRadio::waitForTheBus() const
{
    std::this_thread::sleep_until(m_busFreeAt);
}

qint64 SimulatedRadio::dialAt(KnobTurn::Clock::time_point at) const
{
    if (!m_knob)
        return m_state.frequencyHz;
    // A turn left running would leave the range a frequency may have; the dial stops at 1 Hz and
    // at kHighestHz.
    return std::clamp(m_knob->position(at), qint64(1), kHighestHz);
}

int SimulatedRadio::fadedStrength()
{
    // Read 0 gives -12 dB, read 15 the peak of 8 and read 45 the low of -32, each before noise of
    // up to 3 dB either way.
    const double phase = 2 * std::numbers::pi * double(m_reads++) / kCycleReads;
    std::uniform_int_distribution<int> noise(-kNoiseDb, kNoiseDb);
    return int(std::lround(kMeanDb + kSwingDb * std::sin(phase))) + noise(m_random);
}
