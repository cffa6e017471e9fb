#pragma once

#include <QByteArray>
#include <QList>

// One line of hamlib's network protocol as read: the command as named, its arguments, and the
// protocol to answer in.
struct RigctlRequest {
    QByteArray name;        // a short name of one byte ("f") or a long name ("get_freq")
    bool longName = false;  // named with a backslash: "\get_freq"
    QList<QByteArray> args; // the words after the name
    QByteArray vfo;         // in VFO mode the VFO a command names before its arguments, taken
                            // off args by the session; empty: the one in use
    char separator = 0;     // 0: the default protocol; else the extended response protocol,
                            // each record ended by this ('\n' for a '+' prefix)

    bool operator==(const RigctlRequest&) const = default;
};
