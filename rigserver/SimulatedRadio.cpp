/*
 * Plays a transceiver in memory: it remembers the frequency and mode it is given and makes up an
 * S-meter strength, either held at a set value or slowly fading. While switched off, opening,
 * reading and setting throw, which is how callers see a radio that does not answer. Those calls
 * check the power, not whether open() came first.
 */
#include "SimulatedRadio.h"

#include "CommanderError.h"
#include "HamlibRadio.h"

#include <cmath>
#include <numbers>

namespace
{
// Slow fading between about S4 and S9+10, one cycle every 60 reads, plus a little noise.
constexpr double kMeanDb = -12;
constexpr double kSwingDb = 20;
constexpr double kCycleReads = 60;
constexpr int kNoiseDb = 3;
constexpr qint64 kHighestHz = 100'000'000'000;
} // namespace

// With a given seed the noise repeats from run to run; without one the seed comes from the system.
SimulatedRadio::SimulatedRadio(std::optional<quint32> seed)
    : m_random(seed ? *seed : std::random_device{}())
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

RadioState SimulatedRadio::read()
{
    requireAnswer();
    // A held strength does not advance the fading cycle, which later goes on from where it
    // stopped.
    m_state.strengthDb = m_heldStrength ? *m_heldStrength : fadedStrength();
    return m_state;
}

void SimulatedRadio::setFrequency(qint64 hz)
{
    requireAnswer();
    // Checked before storing, so a refused frequency leaves the old one in place.
    if (hz <= 0 || hz > kHighestHz)
        throw CommanderError(QStringLiteral("frequency out of range: ") + QString::number(hz));
    m_state.frequencyHz = hz;
}

void SimulatedRadio::setMode(const QString& mode, int passbandHz)
{
    requireAnswer();
    if (!HamlibRadio::isKnownMode(mode))
        throw CommanderError(QStringLiteral("unknown mode: ") + mode);
    m_state.mode = mode;
    if (passbandHz >= 0)
        m_passbandHz = passbandHz;
}

void SimulatedRadio::holdStrength(std::optional<int> dbOverS9)
{
    m_heldStrength = dbOverS9;
}

// Switching off also closes the radio, and switching on does not reopen it: open() has to be
// called again.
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

int SimulatedRadio::fadedStrength()
{
    // At m_reads 15 the sine is 1 and the strength -12 + 20 = 8; at 45 it is -1, giving -32. Noise
    // then adds up to 3 either way.
    const double phase = 2 * std::numbers::pi * double(m_reads++) / kCycleReads;
    std::uniform_int_distribution<int> noise(-kNoiseDb, kNoiseDb);
    return int(std::lround(kMeanDb + kSwingDb * std::sin(phase))) + noise(m_random);
}
