#include "DdeServiceProbe.h"

#include "DdeSocketPath.h"

#include <QLocalSocket>

bool DdeServiceProbe::answers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answering = probe.state() != QLocalSocket::UnconnectedState;
    probe.abort();
    return answering;
}

bool DdeServiceProbe::isServed(const QString& service)
{
    QString error;
    const QString path = DdeSocketPath::socketPath(service, &error);
    return !path.isEmpty() && answers(path);
}
