#pragma once

#include <QChar>
#include <QStringView>
#include <optional>
#include <string>

// Checks a decimal number text against the one form the program accepts: optional spaces, an
// optional sign, digits, an optional fraction (separator and digits), an optional exponent
// (E or e, optional sign, digits), optional spaces, nothing else.
class NumberScanner
{
public:
    // The number rewritten for the C locale ("-12.5e3"), or nothing when the text is not of
    // the accepted form.
    static std::optional<std::string> normalised(QStringView text, QChar separator);
    // True for the decimal digits 0 to 9 only (no other scripts' digits).
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

private:
    NumberScanner(QStringView text, QChar separator) : m_text(text), m_separator(separator) {}

    std::optional<std::string> scan();
    bool atEnd() const { return m_pos >= m_text.size(); }
    bool take(QChar expected, char written);
    void skipSpaces();
    void takeSign();
    bool takeDigits();

    QStringView m_text;
    QChar m_separator;
    qsizetype m_pos = 0;
    std::string m_out;
};
