#pragma once

#include "Exception.h"

// A floating-point result beyond the range of its type.
class OverflowError : public Exception
{
public:
    OverflowError() : Exception(QStringLiteral("Floating point overflow")) {}
};
