#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the rig server (radio, command sequence, settings): an exception with a message
// for the log or the control client.
class CommanderError : public std::exception
{
public:
    explicit CommanderError(QString message)
        : m_message(std::move(message)), m_what(m_message.toUtf8())
    {
    }

    // The message as UTF-8, for std::exception users.
    const char* what() const noexcept override { return m_what.constData(); }
    // The message as logged.
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
    QByteArray m_what;
};
