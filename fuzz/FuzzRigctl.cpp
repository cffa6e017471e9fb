// libFuzzer target: arbitrary bytes as lines a client sends over hamlib's network protocol.
// A request that is read must read back the same from its written form, and the answer formed
// for it must be one answer: ended by a newline, "RPRT n" last where the protocol says so.
#include "RigctlCommands.h"
#include "RigctlParser.h"
#include "RigctlReply.h"

#include <cstdint>
#include <cstdlib>

namespace
{
QByteArray written(const RigctlRequest& request)
{
    QByteArray line;
    if (request.separator != 0)
        line += request.separator == '\n' ? '+' : request.separator;
    line += request.longName ? '\\' + request.name : request.name;
    for (const QByteArray& arg : request.args)
        line += ' ' + arg;
    return line;
}

void check(const RigctlRequest& request)
{
    if (RigctlParser::parse(written(request)) != request)
        std::abort();
    const RigctlCommand* command = RigctlCommands::find(request);
    RigctlReply reply(request, command ? command->longName : "unknown");
    reply.add("Value", request.args.value(0));
    for (const QByteArray& arg : request.args) {
        if (RigctlCommands::isVfo(arg))
            reply.add("VFO", arg);
    }
    for (int status : {0, -11}) {
        const QByteArray text = reply.text(status);
        if (!text.endsWith('\n'))
            std::abort();
        const bool reported = text.endsWith("RPRT " + QByteArray::number(status) + '\n');
        if ((reply.extended() || status != 0) && !reported)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : input.split('\n')) {
        if (const std::optional<RigctlRequest> request = RigctlParser::parse(line))
            check(*request);
    }
    return 0;
}
