#pragma once

#include <QList>
#include <QString>

// The serial ports present on this computer, by the names that stay when the radio is
// plugged in again: the links in /dev/serial/by-id, which udev names after the adapter.
class SerialPorts
{
public:
    struct Port {
        QString path;   // the name to configure: the by-id link, or the device without one
        QString device; // the device it stands for now, such as /dev/ttyUSB0

        bool operator==(const Port&) const = default;
    };

    // The ports under byIdFolder by their stable names; then the USB serial devices of
    // devFolder (ttyUSB*, ttyACM*) that have none; then its built-in ports (ttyS*) that have a
    // port behind them, which the kernel tells by a UART type other than 0 in
    // ttyFolder/NAME/type. Each group sorted.
    static QList<Port> present(const QString& byIdFolder = QStringLiteral("/dev/serial/by-id"),
                               const QString& devFolder = QStringLiteral("/dev"),
                               const QString& ttyFolder = QStringLiteral("/sys/class/tty"));
    // The device a port name stands for now; empty when it is not there.
    static QString deviceOf(const QString& path);
};
