#pragma once

#include "RigClient.h"
#include "RigStep.h"

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

class Radio;

// Work a client asks of the radio: the steps of a command sequence, run one by one, or an
// action on the radio (the simulated transceiver's controls, a radio check).
struct RigWork {
    using Clock = std::chrono::steady_clock;
    // Work on the radio; throws CommanderError on failure.
    using Action = std::function<void(Radio&)>;
    // The outcome: empty on success, else why it failed or was not run.
    using Done = std::function<void(const QString& error)>;

    RigClient client;
    // Names the work, "sequence 3": a repeat of the same client's waiting work takes its place.
    // Empty: never taken for a repeat.
    QString what;
    QList<RigStep> steps; // when empty, action is the work
    Action action;
    bool needsOpen = true; // fails with "no radio" while the radio is closed
    // Keeps the station safe (unkeying a transmitter a program left keyed): goes ahead of all
    // other work, is never refused and runs also at a stop.
    bool urgent = false;
    // Dropped unrun once this has passed: its requester has given up by then.
    Clock::time_point expires = Clock::time_point::max();
    Done done;
};
