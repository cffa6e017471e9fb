#include "SerialPorts.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

QList<SerialPorts::Port> SerialPorts::present(const QString& byIdFolder, const QString& devFolder)
{
    QList<Port> ports;
    QSet<QString> named;
    const QDir byId(byIdFolder);
    for (const QString& name : byId.entryList(QDir::System | QDir::Files, QDir::Name)) {
        const QString path = byId.filePath(name);
        const QString device = deviceOf(path);
        if (device.isEmpty())
            continue;
        ports.append({path, device});
        named.insert(device);
    }
    const QDir dev(devFolder);
    const QStringList patterns{QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")};
    for (const QString& name : dev.entryList(patterns, QDir::System | QDir::Files, QDir::Name)) {
        const QString device = deviceOf(dev.filePath(name));
        if (!device.isEmpty() && !named.contains(device))
            ports.append({dev.filePath(name), device});
    }
    return ports;
}

QString SerialPorts::deviceOf(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}
