#pragma once

#include <QString>
#include <QStringView>

// A text from outside as a message quotes it back: whole when short, else its beginning and
// its length, so that a huge request never comes back whole.
class Excerpt
{
public:
    static constexpr qsizetype longest = 40;

    // The text, or its first `longest` characters followed by "... (N characters)".
    static QString of(QStringView text);
};
