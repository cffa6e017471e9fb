#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The words after a command: positional words and options in the style of reg ("/v NAME",
// "/f"; "-v" works too, letters in any case). Other words, "/tmp/x.reg" too, are positional.
class RegArguments
{
public:
    // Parses words, accepting the given switches ("f") and options with a value ("v").
    RegArguments(const QStringList& words, const QSet<QString>& switches,
                 const QSet<QString>& valued);

    // Empty when the words were understood, otherwise what is wrong.
    QString errorText() const { return m_error; }
    // The words that are not options, in order.
    QStringList positional() const { return m_positional; }
    // True when the switch was given.
    bool has(const QString& option) const { return m_switches.contains(option); }
    // The value of an option, when it was given.
    std::optional<QString> value(const QString& option) const;

private:
    QStringList m_positional;
    QSet<QString> m_switches;
    QMap<QString, QString> m_values;
    QString m_error;
};
