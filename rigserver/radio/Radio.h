#pragma once

#include "RadioAnnouncement.h"
#include "RadioReading.h"
#include "RadioSettings.h"
#include "RadioState.h"
#include "RigStep.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A transceiver the server owns. Calls may block (serial or network I/O), so a radio is used
// on the poll thread only. Failures throw CommanderError with a message for the log.
class Radio
{
public:
    using Clock = std::chrono::steady_clock;
    // Receives the changes a radio reports by itself; it may run on any thread.
    using Announce = std::function<void(const RadioAnnouncement&)>;

    Radio() = default;
    virtual ~Radio() = default;
    Q_DISABLE_COPY_MOVE(Radio)

    // The radio chosen by settings: the simulated one or a hamlib rig.
    static std::unique_ptr<Radio> create(const RadioSettings& settings);

    // A short name for log lines, e.g. "hamlib model 2 (127.0.0.1:4532)".
    virtual QString description() const = 0;
    // Opens the radio; throws when it cannot be reached.
    virtual void open() = 0;
    // Closes the radio; harmless when closed.
    virtual void close() = 0;
    // True between a successful open() and close().
    virtual bool isOpen() const = 0;
    // Reads one value into its field of state and returns the time the exchange kept the
    // radio's bus busy (0 when it took no bus). A radio that models its bus puts the question
    // on it at notBefore (the caller's now or later) or once its bus is free; any other is
    // asked at once, as when notBefore is left out. Throws when the radio does not answer.
    virtual double read(RadioReading reading, RadioState& state,
                        Clock::time_point notBefore = {}) = 0;
    // Tunes the radio and returns the bus time (notBefore as for read); throws when it refuses
    // or does not answer.
    virtual double setFrequency(qint64 hz, Clock::time_point notBefore = {}) = 0;
    // Sets the mode (hamlib's name) and passband (0 normal, -1 unchanged) and returns the bus
    // time (notBefore as for read); throws on failure.
    virtual double setMode(const QString& mode, int passbandHz,
                           Clock::time_point notBefore = {}) = 0;
    // Keys the transmitter (hamlib's PTT: 1 on, 2 on with the microphone, 3 on with the data
    // input) or unkeys it (0). The setters below throw on failure, with hamlib's error code.
    virtual void setPtt(int ptt) = 0;
    // Selects a VFO by hamlib's name (VFOA, VFOB, ...).
    virtual void setVfo(const QString& vfo) = 0;
    // Split on, transmitting on txVfo (hamlib's name), or off.
    virtual void setSplit(bool on, const QString& txVfo) = 0;
    // The frequency that split transmits on.
    virtual void setSplitFrequency(qint64 hz) = 0;
    // The mode and passband that split transmits with (passband as in setMode).
    virtual void setSplitMode(const QString& mode, int passbandHz) = 0;
    // Tunes the VFO named (hamlib's name), in use or not.
    virtual void setFrequencyOf(const QString& vfo, qint64 hz) = 0;
    // Sets the mode of the VFO named, in use or not (passband as in setMode).
    virtual void setModeOf(const QString& vfo, const QString& mode, int passbandHz) = 0;
    // hamlib's power status: 0 off, 1 on, 2 standby.
    virtual void setPowerstat(int status) = 0;
    // What the radio has and how its controls stand; nothing known by default.
    virtual RadioSetup setup() const { return {}; }
    // True when the radio models its bus in this process (the simulated transceiver): it takes
    // a question before its turn and books it on its bus for then, so that reads due together
    // share one wake-up of the poll thread while the bus carries them one after the other.
    virtual bool modelsItsBus() const { return false; }
    // Where the radio can report changes by itself, it hands them to announce from the next
    // open() on. Set it while the radio is closed.
    void setAnnounce(Announce announce) { m_announce = std::move(announce); }

    // Reads frequency, mode and S-meter, with the setup.
    RadioState readAll();
    // Carries out one step of a command sequence and returns its bus time.
    double apply(const RigStep& step, Clock::time_point notBefore = {});

protected:
    // Hands a change the radio reported to whoever listens.
    void announce(const RadioAnnouncement& change) const
    {
        if (m_announce)
            m_announce(change);
    }

private:
    Announce m_announce;
};
