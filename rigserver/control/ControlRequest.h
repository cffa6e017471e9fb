#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One request line of the control socket: a JSON array of strings, the command and its
// arguments.
class ControlRequest
{
public:
    // The command and its arguments; empty, with *error set, when the line is no such array.
    static QStringList parse(const QByteArray& line, QString* error);
    // The line that parse() reads back as words.
    static QByteArray encode(const QStringList& words);
};
