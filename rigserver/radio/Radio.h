#pragma once

#include "RadioAnnouncement.h"
#include "RadioReading.h"
#include "RadioSettings.h"
#include "RadioState.h"
#include "RigStep.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A transceiver the server owns. Calls may block (serial or network I/O), so a radio is used
// on the poll thread only. Failures throw CommanderError with a message for the log.
class Radio
{
public:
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
    // Reads one value into its field of state; throws when the radio does not answer.
    virtual void read(RadioReading reading, RadioState& state) = 0;
    // Tunes the radio; throws when it refuses or does not answer.
    virtual void setFrequency(qint64 hz) = 0;
    // Sets the mode (hamlib's name) and passband (0 normal, -1 unchanged); throws on failure.
    virtual void setMode(const QString& mode, int passbandHz) = 0;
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
    // The bus time of one read, where the radio knows it from its frames at the speed in use;
    // otherwise the time each read takes is what counts.
    virtual std::optional<double> modelledBusMs(RadioReading) const { return std::nullopt; }
    // Where the radio can report changes by itself, it hands them to announce from the next
    // open() on. Set it while the radio is closed.
    void setAnnounce(Announce announce) { m_announce = std::move(announce); }

    // Reads frequency, mode and S-meter, with the setup.
    RadioState readAll();
    // Carries out one step of a command sequence.
    void apply(const RigStep& step);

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
