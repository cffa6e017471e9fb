#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// Who asked the radio for work: each DDE conversation, control connection and network client
// is a client of its own, so that its work is bounded apart from the others' and dropped when
// it goes away.
struct RigClient {
    enum class Kind : quint8 { Server, Dde, Control, Network };

    Kind kind = Kind::Server;
    quint64 id = 0; // the conversation's or connection's number

    bool operator==(const RigClient&) const = default;
    // For log lines: "DDE conversation 12".
    QString text() const;
};

inline size_t qHash(const RigClient& client, size_t seed = 0)
{
    return qHashMulti(seed, quint8(client.kind), client.id);
}
