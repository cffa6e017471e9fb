/*
 * Matches a command against the one accepted form and yields its index.
 */
#include "ExecuteCommand.h"

namespace
{
constexpr QByteArrayView kPrefix = "000seqindex";
}

std::optional<int> ExecuteCommand::sequenceIndex(QByteArrayView command)
{
    if (!command.startsWith(kPrefix))
        return std::nullopt;
    const QByteArrayView digits = command.sliced(kPrefix.size());
    // Two digits at most, so index cannot overflow; "0" passes, "07" does not.
    if (digits.isEmpty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0'))
        return std::nullopt;
    int index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "15" gives 1 * 10 + 5 = 15, the highest accepted.
        index = index * 10 + (c - '0');
    }
    if (index >= sequenceCount)
        return std::nullopt;
    return index;
}
