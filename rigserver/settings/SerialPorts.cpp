/*
 * Lists serial ports in three groups: the stable by-id links, then USB devices, then built-in
 * ports. Each name is resolved to the device behind it, and a device already found through a link
 * is left out of the later groups, so the links must be gathered first. A folder that is missing
 * or empty just adds no ports.
 */
#include "SerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace
{
// A built-in port has a UART behind it; the kernel makes the devices whether or not.
bool hasUart(const QString& ttyFolder, const QString& name)
{
    QFile type(ttyFolder + QLatin1Char('/') + name + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const int uart = type.readAll().trimmed().toInt(&ok);
    // A type file that is missing, unreadable or not a number counts as no port.
    return ok && uart != 0;
}
} // namespace

QList<SerialPorts::Port> SerialPorts::present(const QString& byIdFolder, const QString& devFolder,
                                              const QString& ttyFolder)
{
    QList<Port> ports;
    QSet<QString> named;
    const QDir byId(byIdFolder);
    // QDir::System is needed because device nodes are not regular files. It also lists dangling
    // links, for which deviceOf() is empty.
    for (const QString& name : byId.entryList(QDir::System | QDir::Files, QDir::Name)) {
        const QString path = byId.filePath(name);
        const QString device = deviceOf(path);
        if (device.isEmpty())
            continue;
        ports.append({path, device});
        named.insert(device);
    }
    const QDir dev(devFolder);
    const auto addDevices = [&](const QStringList& patterns, bool builtIn) {
        for (const QString& name :
             dev.entryList(patterns, QDir::System | QDir::Files, QDir::Name)) {
            const QString device = deviceOf(dev.filePath(name));
            if (!device.isEmpty() && !named.contains(device) &&
                (!builtIn || hasUart(ttyFolder, name)))
                ports.append({dev.filePath(name), device});
        }
    };
    addDevices({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, false);
    addDevices({QStringLiteral("ttyS*")}, true);
    return ports;
}

QString SerialPorts::deviceOf(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}
