#pragma once

#include <QByteArray>
#include <QString>

// Service, topic and item names: ANSI bytes on the wire, compared without regard to case.
class DdeName
{
public:
    // The form two names are compared in: lower case, where the lower-case letter exists in the
    // ANSI code page.
    static QString fold(const QString& name);
    // The wire form: ANSI bytes.
    static QByteArray toWire(const QString& name);
    // Back from the wire form.
    static QString fromWire(const QByteArray& bytes);
};
