#pragma once

#include "Exception.h"

// A text that does not read as the number it should be.
class ConvertError : public Exception
{
public:
    using Exception::Exception;

    // "'<text>' is not a valid floating point value".
    static ConvertError invalidFloat(const QString& text)
    {
        return ConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
    // "'<text>' is not a valid integer value".
    static ConvertError invalidInteger(const QString& text)
    {
        return ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
};
