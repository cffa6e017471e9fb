#pragma once

#include "RigctlReply.h"
#include "RigctlRequest.h"

#include <QByteArray>
#include <span>

class RigctlSession;

// One command of hamlib's network protocol.
struct RigctlCommand {
    // Answers request on session, in reply's form.
    using Handler = void (*)(RigctlSession& session, const RigctlRequest& request,
                             const RigctlReply& reply);

    unsigned char shortName; // 0: only the long name
    const char* longName;
    int args;        // the arguments it takes; another number gets RPRT -1
    bool vfoFirst;   // in VFO mode a VFO comes before the arguments
    Handler handler; // nullptr: one of rigctld's that this server does not serve: RPRT -11
};

// The commands of hamlib's network protocol as rigctld(1) lists them, each with its handler:
// those that programs use to share a radio are served, the others answered as a radio without
// them would be. A command may name its VFO first, as clients in hamlib's VFO mode do
// ("f VFOB"), to read or set the other VFO without selecting it; without one it is for the VFO
// in use.
class RigctlCommands
{
public:
    // The command a request names, by its short or long name; nullptr for none.
    static const RigctlCommand* find(const RigctlRequest& request);
    // Every command, in rigctld(1)'s order.
    static std::span<const RigctlCommand> all();
    // True when word is a VFO's name to hamlib (VFOA, VFOB, Main, currVFO, ...).
    static bool isVfo(const QByteArray& word);
};
