#include "DdeServiceProbe.h"

#include "DdeSocketPath.h"
#include "LocalStream.h"

bool DdeServiceProbe::answers(const QString& path)
{
    // A listener whose backlog is full still answers: it is busy, not gone.
    LocalStream probe;
    probe.connectTo(path);
    return probe.state() != LocalStream::State::Unconnected;
}

bool DdeServiceProbe::isServed(const QString& service)
{
    QString error;
    const QString path = DdeSocketPath::socketPath(service, &error);
    return !path.isEmpty() && answers(path);
}
