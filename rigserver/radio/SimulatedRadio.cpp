#include "SimulatedRadio.h"

#include "CommanderError.h"
#include "HamlibRadio.h"

#include <algorithm>
#include <cmath>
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
    const Clock::time_point start = book(busMs, reading, notBefore);
    const RadioState known = state;
    switch (reading) {
    case RadioReading::Frequency:
        state.frequencyHz = dialAt(start + millis(m_bus.cost(reading).questionMs(m_bus.baud())));
        break;
    case RadioReading::Mode:
        state.mode = m_state.mode;
        break;
    case RadioReading::Strength:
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
    if (hz <= 0 || hz > kHighestHz)
        throw CommanderError(QStringLiteral("frequency out of range: ") + QString::number(hz));
    m_state.frequencyHz = hz;
    if (m_knob) {
        m_knob->fromHz = hz;
        m_knob->since = Clock::now();
    }
    return busMs;
}

double SimulatedRadio::setMode(const QString& mode, int passbandHz, Clock::time_point notBefore)
{
    requireAnswer();
    const double busMs = set(RigStep::Kind::Mode, notBefore);
    if (!HamlibRadio::isKnownMode(mode))
        throw CommanderError(QStringLiteral("unknown mode: ") + mode);
    m_state.mode = mode;
    if (passbandHz >= 0)
        m_passbandHz = passbandHz;
    return busMs;
}

void SimulatedRadio::holdStrength(std::optional<int> dbOverS9)
{
    m_heldStrength = dbOverS9;
}

KnobTurn SimulatedRadio::turnKnob(int stepHz, int periodMs)
{
    const Clock::time_point now = Clock::now();
    m_knob = KnobTurn{dialAt(now), stepHz, std::max(1, periodMs), now};
    return *m_knob;
}

void SimulatedRadio::holdKnob()
{
    m_state.frequencyHz = dialAt(Clock::now());
    m_knob.reset();
}

void SimulatedRadio::setPowered(bool on)
{
    m_powered = on;
    if (!on)
        m_open = false;
}

void SimulatedRadio::requireAnswer() const
{
    if (!m_powered)
        throw CommanderError(QStringLiteral("the simulated transceiver is switched off"));
}

Clock::time_point SimulatedRadio::book(double busMs, std::optional<RadioReading> reading,
                                       Clock::time_point notBefore)
{
    // The caller's clock, when it gives one, so that its count of the bus matches ours.
    const Clock::time_point start =
        std::max(m_busFreeAt, notBefore == Clock::time_point{} ? Clock::now() : notBefore);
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
    return std::clamp(m_knob->position(at), qint64(1), kHighestHz);
}

int SimulatedRadio::fadedStrength()
{
    const double phase = 2 * std::numbers::pi * double(m_reads++) / kCycleReads;
    std::uniform_int_distribution<int> noise(-kNoiseDb, kNoiseDb);
    return int(std::lround(kMeanDb + kSwingDb * std::sin(phase))) + noise(m_random);
}
