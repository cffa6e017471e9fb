#pragma once

#include <QByteArrayView>
#include <optional>

// The execute command Vandrel sends: "000seqindex" followed by the sequence index 0 to 15 in
// decimal without leading zeros.
class ExecuteCommand
{
public:
    static constexpr int sequenceCount = 16;

    // The sequence index the command asks for, or nullopt when it is not such a command
    // (other text, a bad or out-of-range index, any NUL or trailing byte).
    static std::optional<int> sequenceIndex(QByteArrayView command);
};
