#pragma once

#include "RigClient.h"
#include "RigWork.h"

#include <QString>
#include <functional>

class Radio;
class RigHub;

// Carries a change out on the radio through the hub, in the one queue that the macro
// sequences, the control socket and every client share: the one place where hamlib's network
// protocol reaches RigHub::perform.
class RigctlWrite
{
public:
    // Work on the radio; throws CommanderError on failure, with hamlib's error code.
    using Change = std::function<void(Radio&)>;
    // hamlib's status: RIG_OK, the radio's error code, or -RIG_EIO for a failure without one
    // (no radio); on the hub's thread.
    using Answered = std::function<void(int status)>;

    // Runs change on the radio for client (needsOpen: only on an open one), then answered.
    static void run(RigHub& hub, const RigClient& client, const Change& change, bool needsOpen,
                    const Answered& answered);
    // Unkeys the transmitter that a client left keyed, ahead of all other work and also when
    // the server stops.
    static void unkey(RigHub& hub);

private:
    static RigWork work(const RigClient& client, const Change& change, bool needsOpen,
                        const Answered& answered);
};
