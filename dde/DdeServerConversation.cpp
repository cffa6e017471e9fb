/*
 * Runs the server's side of one client connection, from the connect handshake to the end. Frames
 * from the channel reach handleFrame, which drops, delays or passes them to answer; that picks the
 * handler by type, and replies go out with the id of the frame they answer. A non-empty m_topic
 * marks a finished handshake, and anything but a connect before it ends the conversation. end and
 * the channel's closing callback both lead to finish, which tells the server once. Signals are
 * queued on the server, so their slots run later from the event loop.
 */
#include "DdeServerConversation.h"

#include "DdeName.h"
#include "DdeServer.h"
#include "DdeServerTopic.h"
#include "DdeSocketChannel.h"
#include "LocalStream.h"
#include "PeerCredentials.h"

#include <QTimer>

// The peer's process id is read in the initialiser list because the body moves the stream into the
// channel.
DdeServerConversation::DdeServerConversation(DdeServer* server, quint64 id,
                                             std::unique_ptr<LocalStream> stream)
    : QObject(server), m_server(server), m_id(id),
      m_peerProcess(PeerCredentials::peerPid(stream->descriptor()).value_or(0))
{
    m_channel = std::make_unique<DdeSocketChannel>(
        std::move(stream), [this](const DdeFrame& frame) { handleFrame(frame); },
        [this] { finish(); });
    m_channel->setFrameTimeout(DdeFrame::kTimeoutMs);
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        qWarning("dde: a client sent no connect within %d ms, ending the conversation",
                 DdeFrame::kTimeoutMs);
        end();
    });
    m_handshakeTimer.start(DdeFrame::kTimeoutMs);
}

DdeServerConversation::~DdeServerConversation() = default;

bool DdeServerConversation::isOpen() const
{
    return !m_finished && !m_topic.isEmpty() && m_channel->isOpen();
}

bool DdeServerConversation::hasLink(const QString& item) const
{
    return m_links.contains(DdeName::fold(item));
}

void DdeServerConversation::notifyChange(const QString& item, const QByteArray& value)
{
    const auto link = m_links.constFind(DdeName::fold(item));
    if (link == m_links.cend() || !isOpen())
        return;
    // The notice carries the name in the client's own spelling. The value follows only on a link
    // that asked for data, so a no-data link gets one field and others two.
    QList<QByteArray> fields{link->name};
    if (!link->noData)
        fields.append(value);
    m_channel->send({DdeMessageType::AdviseData, 0, fields});
}

void DdeServerConversation::sendRaw(const QByteArray& bytes)
{
    m_channel->sendRaw(bytes);
}

void DdeServerConversation::end()
{
    m_handshakeTimer.stop();
    m_channel->close();
    // Does nothing if closing the channel has already led to it.
    finish();
}

void DdeServerConversation::handleFrame(const DdeFrame& frame)
{
    m_handshakeTimer.stop(); // the client has sent its first frame, whatever it is
    if (m_server->m_silent)
        return;
    // The timer copies the frame and is tied to this object, so a deleted conversation answers
    // nothing.
    if (m_server->m_answerDelayMs > 0)
        QTimer::singleShot(m_server->m_answerDelayMs, this, [this, frame] { answer(frame); });
    else
        answer(frame);
}

void DdeServerConversation::answer(const DdeFrame& frame)
{
    // A delayed answer can come due after the end, while deletion is still pending.
    if (m_finished)
        return;
    if (frame.type == DdeMessageType::Connect && m_topic.isEmpty()) {
        handleConnect(frame);
        return;
    }
    DdeServerTopic* topic = m_topic.isEmpty() ? nullptr : m_server->topic(m_topic);
    if (!topic) {
        end(); // nothing but a connect before the handshake
        return;
    }
    // A second connect falls to the default case and ends the conversation.
    switch (frame.type) {
    case DdeMessageType::AdviseStart:
        handleAdviseStart(frame, *topic);
        return;
    case DdeMessageType::AdviseStop:
        handleAdviseStop(frame);
        return;
    case DdeMessageType::Request:
        handleRequest(frame, *topic);
        return;
    case DdeMessageType::Execute:
        handleExecute(frame);
        return;
    default:
        qWarning("dde: client sent an unexpected message, ending the conversation");
        end();
    }
}

void DdeServerConversation::handleConnect(const DdeFrame& frame)
{
    const QString topicName = DdeName::fromWire(frame.fields.at(2));
    const DdeServerTopic* topic = m_server->topic(topicName);
    // The version must be exactly one byte of the right value; service and topic compare folded.
    // An unknown and a refused topic get the same Nack.
    const bool accepted = frame.fields.at(0) == QByteArray(1, char(DdeFrame::kVersion)) &&
                          DdeName::fold(DdeName::fromWire(frame.fields.at(1))) ==
                              DdeName::fold(m_server->service()) &&
                          topic && !topic->isRefused();
    if (!accepted) {
        reply(frame, DdeMessageType::Nack);
        end();
        return;
    }
    m_topic = topic->name();
    reply(frame, DdeMessageType::Ack);
    const QString name = m_topic;
    // Copied, as the conversation may be gone when the queued call runs.
    const quint64 id = m_id;
    // Queued, as every signal of the server: no handler runs inside the socket's handler.
    QMetaObject::invokeMethod(
        m_server, [server = m_server, id, name] { emit server->conversationStarted(id, name); },
        Qt::QueuedConnection);
}

void DdeServerConversation::handleAdviseStart(const DdeFrame& frame, DdeServerTopic& topic)
{
    const QString name = DdeName::fromWire(frame.fields.at(0));
    const quint8 flags = quint8(frame.fields.at(1).at(0));
    const DdeServerTopic::Item* item = topic.item(name);
    // Flag bits other than kNoData are refused rather than ignored.
    if (!item || item->linkRefused || (flags & ~DdeFrame::kNoData) != 0) {
        reply(frame, DdeMessageType::Nack);
        return;
    }
    // A repeated start replaces the link, so the latest flags count and one stop removes it.
    m_links.insert(DdeName::fold(name), {frame.fields.at(0), (flags & DdeFrame::kNoData) != 0});
    reply(frame, DdeMessageType::Ack);
}

void DdeServerConversation::handleAdviseStop(const DdeFrame& frame)
{
    const bool removed = m_links.remove(DdeName::fold(DdeName::fromWire(frame.fields.at(0))));
    reply(frame, removed ? DdeMessageType::Ack : DdeMessageType::Nack);
}

void DdeServerConversation::handleRequest(const DdeFrame& frame, DdeServerTopic& topic)
{
    const DdeServerTopic::Item* item = topic.item(DdeName::fromWire(frame.fields.at(0)));
    if (!item || item->requestRefused)
        reply(frame, DdeMessageType::Nack);
    else if (!m_channel->send({DdeMessageType::Data, frame.id, {item->value}}))
        reply(frame, DdeMessageType::Nack); // a value too large for one frame
}

void DdeServerConversation::handleExecute(const DdeFrame& frame)
{
    QByteArray command = frame.fields.at(0);
    // A command of "RUN", a zero byte and "xy" is cut to "RUN"; without a zero byte it stays
    // whole.
    const qsizetype nul = command.indexOf('\0');
    if (nul >= 0)
        command.truncate(nul);
    // The Ack confirms receipt only: it is sent before any slot has seen the command.
    reply(frame, DdeMessageType::Ack);
    const QString topic = m_topic;
    const quint64 id = m_id;
    QMetaObject::invokeMethod(
        m_server,
        [server = m_server, id, topic, command] {
            // Qt does not support exceptions passing through its event loop, so they stop here.
            try {
                emit server->executeReceived(id, topic, command);
            } catch (...) {
                qWarning("dde: an error escaped the execute handler and was dropped");
            }
        },
        Qt::QueuedConnection);
}

void DdeServerConversation::reply(const DdeFrame& to, DdeMessageType type,
                                  const QList<QByteArray>& fields)
{
    m_channel->send({type, to.id, fields});
}

void DdeServerConversation::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_server->conversationFinished(m_id);
}
