/*
 * Walks the text once from left to right, copying what it accepts to the output and giving up at
 * the first departure from the form. The steps share the read position and the output, so they
 * have to run in the order of the grammar.
 */
#include "NumberScanner.h"

std::optional<std::string> NumberScanner::normalised(QStringView text, QChar separator)
{
    return NumberScanner(text, separator).scan();
}

std::optional<std::string> NumberScanner::scan()
{
    skipSpaces();
    takeSign();
    // Digits before the separator are required: ".5" is refused, and so is "5." (a fraction
    // needs digits).
    if (!takeDigits())
        return std::nullopt;
    // The separator is written as a full stop whatever it was: with ',' the text "12,5" becomes
    // "12.5". Without a separator no fraction digits are asked for.
    if (take(m_separator, '.') && !takeDigits())
        return std::nullopt;
    if (take(u'E', 'e') || take(u'e', 'e')) {
        takeSign();
        if (!takeDigits())
            return std::nullopt;
    }
    skipSpaces();
    // Catches leftovers such as the 2 in "1 2".
    if (!atEnd())
        return std::nullopt;
    return m_out;
}

bool NumberScanner::take(QChar expected, char written)
{
    if (atEnd() || m_text[m_pos] != expected)
        return false;
    m_out += written;
    ++m_pos;
    return true;
}

void NumberScanner::skipSpaces()
{
    while (!atEnd() && m_text[m_pos] == u' ')
        ++m_pos;
}

void NumberScanner::takeSign()
{
    if (!take(u'+', '+'))
        take(u'-', '-');
}

bool NumberScanner::takeDigits()
{
    const qsizetype start = m_pos;
    while (!atEnd() && isDigit(m_text[m_pos]))
        m_out += char(m_text[m_pos++].unicode());
    return m_pos > start;
}
