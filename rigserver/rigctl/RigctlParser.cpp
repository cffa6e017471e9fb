/*
 * Splits a protocol line into prefix, name and arguments without looking the name up. Blanks are
 * trimmed first, then a prefix sets the separator, and what is left is read as a long or a short
 * name.
 */
#include "RigctlParser.h"

#include <cctype>

namespace
{
bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// The cast matters: ispunct is undefined for a negative char, which a byte above 127 may be.
bool isPrefix(char byte)
{
    return std::ispunct(static_cast<unsigned char>(byte)) && byte != '\\' && byte != '?' &&
           byte != '_' && byte != '#';
}

QList<QByteArray> words(QByteArrayView text)
{
    QList<QByteArray> found;
    qsizetype start = -1;
    // Runs one step past the end, which counts as a blank, to close the last word: in "VFOB
    // 14074000" words start at 0 and 5 and close at 4 and 13, the size.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isBlank(text[i]);
        if (blank && start >= 0) {
            found.append(text.sliced(start, i - start).toByteArray());
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return found;
}
} // namespace

std::optional<RigctlRequest> RigctlParser::parse(QByteArrayView line)
{
    QByteArrayView text = trimmed(line);
    if (text.isEmpty() || text.front() == '#')
        return std::nullopt;
    RigctlRequest request;
    if (isPrefix(text.front())) {
        request.separator = text.front() == '+' ? '\n' : text.front();
        text = trimmed(text.sliced(1));
    }
    if (text.isEmpty())
        return request;
    if (text.front() == '\\') {
        QList<QByteArray> all = words(text.sliced(1));
        if (!all.isEmpty())
            request.name = all.takeFirst();
        request.longName = true;
        request.args = all;
        return request;
    }
    // ";F VFOB 14074000" arrives here as "F VFOB 14074000" with separator ';', giving the name "F"
    // and two arguments.
    request.name = text.first(1).toByteArray();
    request.args = words(text.sliced(1));
    return request;
}
