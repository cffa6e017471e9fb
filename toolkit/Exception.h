#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The program's failure: an exception that carries the message the error box shows.
class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8())
    {
    }

    // The message as UTF-8, for std::exception users.
    const char* what() const noexcept override { return m_what.constData(); }
    // The message as the error box shows it (before the full-stop rule).
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
    QByteArray m_what;
};
