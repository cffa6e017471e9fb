#pragma once

#include "RigctlRequest.h"

#include <QByteArrayView>
#include <optional>

// Reads one line of hamlib's network protocol, as rigctld(1) describes it:
//   [PREFIX] NAME [ARGUMENT ...]
// NAME is one byte, a short name ("f"; "F14074000" has its first argument joined), or a
// backslash and a long name ("\get_freq"). Arguments are separated by blanks. PREFIX, a
// punctuation character other than '\', '?', '_' and '#', asks for the extended response
// protocol: '+' ends each record of the answer with a newline, any other with itself. A line
// that begins with '#' is a comment. Any bytes are data: the parser never fails, a name it
// reads need not be a command.
class RigctlParser
{
public:
    // The request on line, which may end in "\r\n", "\n" or nothing; nullopt for a blank line
    // or a comment, which get no answer.
    static std::optional<RigctlRequest> parse(QByteArrayView line);
};
