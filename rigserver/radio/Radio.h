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
    // The bus time of one read, where the radio knows it from its frames at the speed in use;
    // otherwise the time each read takes is what counts.
    virtual std::optional<double> modelledBusMs(RadioReading) const { return std::nullopt; }
    // Where the radio can report changes by itself, it hands them to announce from the next
    // open() on. Set it while the radio is closed.
    void setAnnounce(Announce announce) { m_announce = std::move(announce); }

    // Reads frequency, mode and S-meter.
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
