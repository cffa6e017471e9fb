/*
 * Turns a line of client text into a command call and sends the answer out as a signal. handle()
 * parses the line, looks the command up, checks its arguments and hands over to the command's
 * handler, which answers at once through answer() or later through change(). m_busy spans the time
 * between the two halves of change().
 */
#include "RigctlSession.h"

#include "RigHub.h"
#include "RigctlCommands.h"
#include "RigctlParser.h"

#include <QPointer>
#include <hamlib/rig.h>

RigctlSession::RigctlSession(RigHub& hub, QString peer, QObject* parent)
    : QObject(parent), m_hub(hub), m_peer(std::move(peer))
{
    // Counts from 1 across all sessions of the process, so no two share a client number.
    static quint64 sessions = 0;
    m_client = {RigClient::Kind::Network, ++sessions};
}

void RigctlSession::handle(QByteArrayView line)
{
    const std::optional<RigctlRequest> request = RigctlParser::parse(line);
    if (!request)
        return;
    const RigctlCommand* command = RigctlCommands::find(*request);
    if (!command) {
        answer(QByteArray("RPRT ") + QByteArray::number(-RIG_EINVAL) + '\n');
        return;
    }
    m_lastAsked = command->longName;
    const RigctlReply reply(*request, command->longName);
    if (!command->handler) {
        answer(reply, -RIG_ENAVAIL);
        return;
    }
    RigctlRequest call = *request;
    // With one argument expected, two mean a VFO and then the value: the first moves to call.vfo
    // and one is left for the size check below.
    if (command->vfoFirst && call.args.size() == command->args + 1) {
        call.vfo = call.args.takeFirst();
        if (!RigctlCommands::isVfo(call.vfo)) {
            answer(reply, -RIG_EINVAL);
            return;
        }
    }
    if (call.args.size() != command->args)
        answer(reply, -RIG_EINVAL);
    else
        command->handler(*this, call, reply);
}

const std::optional<RadioState>& RigctlSession::radio() const
{
    return m_hub.state();
}

void RigctlSession::answer(const RigctlReply& reply, int status)
{
    answer(reply.text(status));
}

void RigctlSession::answer(const QByteArray& text)
{
    emit answered(text);
}

void RigctlSession::change(const RigctlReply& reply, const RigctlWrite::Change& change,
                           bool needsOpen, const RigctlWrite::Answered& after)
{
    m_busy = true;
    // The session may be deleted before the radio has answered; self is then null and nobody is
    // told.
    QPointer<RigctlSession> self(this);
    RigctlWrite::run(m_hub, m_client, change, needsOpen, [self, reply, after](int status) {
        if (!self)
            return;
        if (after)
            after(status);
        // Cleared before ready(), whose receiver may call handle() at once; the answer goes out
        // before that, which keeps answers in order.
        self->m_busy = false;
        self->answer(reply, status);
        emit self->ready();
    });
}
