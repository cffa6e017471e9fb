#include "SMeterBarPosition.h"

#include "ConvertError.h"
#include "NumberScanner.h"
#include "OverflowError.h"

#include <QStringView>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

constexpr int SignificantDigits = 15;
constexpr double BarTop = 255;

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

long double toExtended(const QString& text, QChar separator)
{
    const std::optional<std::string> number = NumberScanner::normalised(text, separator);
    if (!number)
        throw ConvertError::invalidFloat(text);
    // The form is checked above, so the C library only rounds (correctly) to the nearest value.
    const long double value = strtold_l(number->c_str(), nullptr, cLocale());
    if (std::isinf(value))
        throw ConvertError::invalidFloat(text);
    return value;
}

double toDouble(long double value)
{
    // From here on the conversion would round to infinity (ties go to even, away from DBL_MAX).
    const long double overflowStart = static_cast<long double>(DBL_MAX) + std::ldexp(1.0L, 970);
    if (std::fabs(value) >= overflowStart)
        throw OverflowError();
    return static_cast<double>(value);
}

// Appends digits[from, to) to text, padding with zeros past the end of digits.
void appendDigits(QString& text, const std::string& digits, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        text += i < digits.size() ? QChar(digits[i]) : QChar(u'0');
}

// General format, at most 15 significant digits: plain from 0.0001 up to below 10^15, exponent
// notation ("2.56E-5") outside that range; trailing zeros and a bare separator dropped.
QString generalFormat(double value, QChar separator)
{
    if (value == 0)
        return QStringLiteral("0");
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, SignificantDigits - 1);
    const std::string scientific(buffer, written.ptr); // "d.dddddddddddddde-05"
    const size_t e = scientific.find('e');
    std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);
    digits.erase(digits.find_last_not_of('0') + 1);
    const int exponent = std::stoi(scientific.substr(e + 1));

    QString text = value < 0 ? QStringLiteral("-") : QString();
    if (exponent < -4 || exponent >= SignificantDigits) {
        appendDigits(text, digits, 0, 1);
        if (digits.size() > 1) {
            text += separator;
            appendDigits(text, digits, 1, digits.size());
        }
        return text + u'E' + QString::number(exponent);
    }
    if (exponent < 0) {
        text += u'0';
        text += separator;
        text += QString(-exponent - 1, u'0');
        appendDigits(text, digits, 0, digits.size());
        return text;
    }
    const size_t integerDigits = size_t(exponent) + 1;
    appendDigits(text, digits, 0, integerDigits);
    if (digits.size() > integerDigits) {
        text += separator;
        appendDigits(text, digits, integerDigits, digits.size());
    }
    return text;
}

quint16 leadingInteger(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && NumberScanner::isDigit(text[end]))
        ++end;
    if (end == 0)
        throw ConvertError::invalidInteger(QString());
    return quint16(QStringView(text).first(end).toUInt());
}

} // namespace

quint16 SMeterBarPosition(const QString& text, QChar decimalSeparator)
{
    if (text.isEmpty())
        return 0;
    double product = toDouble(toExtended(text, decimalSeparator) * 256);
    if (product > BarTop)
        product = BarTop;
    return leadingInteger(generalFormat(product, decimalSeparator));
}
