#pragma once

#include <QString>
#include <QStringList>

// The steps of a command sequence as the user types them: one step per line, blank lines
// ignored, each checked by the server's own step parser.
class StepLines
{
public:
    struct Problem {
        int line = 0;    // 1-based; 0 when every line is a good step
        QString message; // the parser's message
    };

    // The steps: the lines that are not blank, trimmed.
    static QStringList steps(const QString& text);
    // The first line the parser refuses, with its message.
    static Problem check(const QString& text);
    // The steps as lines of text.
    static QString text(const QStringList& steps);
};
