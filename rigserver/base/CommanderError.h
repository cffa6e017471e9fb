#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the rig server (radio, command sequence, settings): an exception with a message
// for the log or the control client, and hamlib's error code where the failure has one, for
// the clients of hamlib's network protocol.
class CommanderError : public std::exception
{
public:
    explicit CommanderError(QString message, int status = 0)
        : m_message(std::move(message)), m_what(m_message.toUtf8()), m_status(status)
    {
    }

    // The message as UTF-8, for std::exception users.
    const char* what() const noexcept override { return m_what.constData(); }
    // The message as logged.
    const QString& message() const noexcept { return m_message; }
    // hamlib's error code, negative (-RIG_EINVAL, -RIG_ETIMEOUT, ...); 0 where there is none.
    int status() const noexcept { return m_status; }

private:
    QString m_message;
    QByteArray m_what;
    int m_status = 0;
};
