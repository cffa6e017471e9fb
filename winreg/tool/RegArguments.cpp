/*
 * Sorts the words into positionals, switches and valued options in one pass that stops at the
 * first error. Options are stored in lower case without their prefix, so the accepted sets and
 * later queries must use lower case too.
 */
#include "RegArguments.h"

RegArguments::RegArguments(const QStringList& words, const QSet<QString>& switches,
                           const QSet<QString>& valued)
{
    for (qsizetype i = 0; i < words.size() && m_error.isEmpty(); ++i) {
        const QString& word = words[i];
        // Anything else that begins with a slash is a word, such as an absolute file name.
        const QString option = word.mid(1).toLower();
        const bool prefixed = word.startsWith(u'/') || word.startsWith(u'-');
        if (!prefixed || !(switches.contains(option) || valued.contains(option)))
            m_positional.append(word);
        else if (m_switches.contains(option) || m_values.contains(option))
            m_error = QStringLiteral("The option %1 is given twice.").arg(word);
        else if (switches.contains(option))
            m_switches.insert(option);
        else if (i + 1 >= words.size())
            m_error = QStringLiteral("The option %1 needs a value.").arg(word);
        else
            m_values.insert(option, words[++i]);
    }
}

std::optional<QString> RegArguments::value(const QString& option) const
{
    const auto found = m_values.constFind(option);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}
