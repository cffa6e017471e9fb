#pragma once

#include "RigctlRequest.h"

#include <QByteArray>
#include <QList>
#include <utility>

// The answer to one request, in the protocol the request asked for. The default protocol gives
// each value on a line of its own, or the line "RPRT n" alone for a command without values and
// for any failure. The extended response protocol echoes the command with its long name and
// arguments, gives each value as "Key: value", then "RPRT n"; each record is ended by the
// request's separator, the answer by a newline. n is hamlib's status: 0, or a negative error
// code (-1 invalid parameter, -11 not available, ...).
class RigctlReply
{
public:
    RigctlReply(const RigctlRequest& request, const char* longName);

    // Adds a value; key names it in the extended protocol (none: the value alone).
    void add(const char* key, const QByteArray& value);
    // The whole answer; the values go only with a status of 0.
    QByteArray text(int status) const;
    // True for the extended response protocol.
    bool extended() const { return m_separator != 0; }

private:
    QByteArray m_header;
    char m_separator = 0;
    QList<std::pair<QByteArray, QByteArray>> m_values;
};
