#pragma once

#include "RadioSettings.h"
#include "RadioState.h"
#include "RigStep.h"

#include <QString>
#include <memory>

// A transceiver the server owns. Calls may block (serial or network I/O), so a radio is used
// on the poll thread only. Failures throw CommanderError with a message for the log.
class Radio
{
public:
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
    // Reads frequency, mode and S-meter; throws when the radio does not answer.
    virtual RadioState read() = 0;
    // Tunes the radio; throws when it refuses or does not answer.
    virtual void setFrequency(qint64 hz) = 0;
    // Sets the mode (hamlib's name) and passband (0 normal, -1 unchanged); throws on failure.
    virtual void setMode(const QString& mode, int passbandHz) = 0;

    // Carries out one step of a command sequence.
    void apply(const RigStep& step);
};
