/*
 * Puts a client's kind and number into words for log lines; the server itself is named without a
 * number.
 */
#include "RigClient.h"

QString RigClient::text() const
{
    switch (kind) {
    case Kind::Dde:
        return QStringLiteral("DDE conversation %1").arg(id);
    case Kind::Control:
        return QStringLiteral("control connection %1").arg(id);
    case Kind::Network:
        return QStringLiteral("network client %1").arg(id);
    case Kind::Server:
        break;
    }
    return QStringLiteral("the server");
}
