#pragma once

#include "BusCost.h"
#include "KnobTurn.h"
#include "Radio.h"

#include <deque>
#include <optional>
#include <random>
#include <vector>

// The built-in transceiver: it tunes, changes band and mode, and its S-meter fades slowly
// with some noise on every read. A fixed seed makes the readings repeatable. It has two VFOs,
// A and B, each with its frequency and mode, a transmitter keyed by PTT, and split, which
// transmits on the VFO it names. It sits on a modelled CI-V bus: an exchange waits for the bus
// to be free, the radio takes its reading or its setting when the question has arrived, and
// the caller learns a new value or the outcome of a setting once the answer has passed at the
// bus's speed. It keeps a log of what passed on its bus. For scripts, tests and benchmarks its
// S-meter can be held at a value, its knob
// can turn by itself, and it can be switched off and on.
class SimulatedRadio : public Radio
{
public:
    static constexpr int defaultBaud = 19200;
    static constexpr std::size_t loggedExchanges = 1024;

    // One exchange on the bus: when it began and how long the bus carried it.
    struct Exchange {
        Clock::time_point start;
        double busMs = 0;
        std::optional<RadioReading> reading; // none for a setting
    };

    // seed: fixed seed for the fading, or a random one; baud: the speed of its bus.
    explicit SimulatedRadio(std::optional<quint32> seed = std::nullopt, int baud = defaultBaud);

    QString description() const override;
    void open() override;
    void close() override;
    bool isOpen() const override { return m_open; }
    double read(RadioReading reading, RadioState& state, Clock::time_point notBefore = {}) override;
    double setFrequency(qint64 hz, Clock::time_point notBefore = {}) override;
    double setMode(const QString& mode, int passbandHz, Clock::time_point notBefore = {}) override;
    void setPtt(int ptt) override;
    void setVfo(const QString& vfo) override;
    void setSplit(bool on, const QString& txVfo) override;
    void setSplitFrequency(qint64 hz) override;
    void setSplitMode(const QString& mode, int passbandHz) override;
    void setFrequencyOf(const QString& vfo, qint64 hz) override;
    void setModeOf(const QString& vfo, const QString& mode, int passbandHz) override;
    // 1 switches it on, 0 off (see setPowered); it has no standby.
    void setPowerstat(int status) override;
    RadioSetup setup() const override;
    bool modelsItsBus() const override { return true; }

    // The last loggedExchanges exchanges on the bus, oldest first.
    std::vector<Exchange> exchanges() const { return {m_log.begin(), m_log.end()}; }

    // Holds the S-meter at dbOverS9, or lets it fade again with nullopt.
    void holdStrength(std::optional<int> dbOverS9);
    // Turns the knob by itself from now on, a step of stepHz every periodMs; tuning the radio
    // restarts the turn from the new frequency. Returns the turn, which says when it began.
    KnobTurn turnKnob(int stepHz, int periodMs);
    // Stops the knob where it stands.
    void holdKnob();
    // Off: the radio stops answering, as if switched off or unplugged.
    void setPowered(bool on);

private:
    // The VFO not in use; the one in use is m_state's frequency, mode and passband.
    struct OtherVfo {
        qint64 frequencyHz = 14074000;
        QString mode = QStringLiteral("USB");
        int passbandHz = 2400;
    };

    // 0 for VFOA, 1 for VFOB, currVFO the one in use; throws for a VFO it does not have.
    int vfoIndex(const QString& vfo) const;
    static QString vfoName(int index);
    static void requireFrequency(qint64 hz);
    static void requireMode(const QString& mode);
    void requireAnswer() const;
    // Tunes the VFO of that index, or sets its mode, once the radio has taken the setting.
    void tune(int vfo, qint64 hz);
    void takeMode(int vfo, const QString& mode, int passbandHz);
    // Books an exchange of busMs on the bus at notBefore (now when left out) or once the bus is
    // free; returns its start.
    Clock::time_point book(double busMs, std::optional<RadioReading> reading,
                           Clock::time_point notBefore = {});
    // Waits for a setting's answer; returns the time the bus carried it.
    double set(RigStep::Kind kind, Clock::time_point notBefore);
    void waitForTheBus() const;
    qint64 dialAt(KnobTurn::Clock::time_point at) const;
    int fadedStrength();

    std::mt19937 m_random;
    BusModel m_bus;
    std::deque<Exchange> m_log;
    RadioState m_state{14074000, QStringLiteral("USB"), -54, 2400, {}};
    OtherVfo m_other;
    int m_vfo = 0;   // in use: 0 VFOA, 1 VFOB
    int m_txVfo = 0; // split transmits on it
    bool m_split = false;
    int m_ptt = 0;
    quint64 m_reads = 0;
    std::optional<int> m_heldStrength;
    std::optional<KnobTurn> m_knob;
    KnobTurn::Clock::time_point m_busFreeAt;
    bool m_open = false;
    bool m_powered = true;
};
