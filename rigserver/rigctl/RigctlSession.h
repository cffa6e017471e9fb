#pragma once

#include "RadioState.h"
#include "RigctlReply.h"
#include "RigctlWrite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <optional>

class RigHub;

// One client of hamlib's network protocol, apart from its connection: takes its lines one at
// a time and answers each, in order. Reads are answered at once from what the hub read last;
// changes go to the radio through the hub and are answered when the radio has carried them
// out, and until then the client's next line waits (busy()). The commands themselves are in
// RigctlCommands.
class RigctlSession : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RigctlSession)

public:
    // hub: the radio, which must outlive the session; peer: the client, as "host:port".
    RigctlSession(RigHub& hub, QString peer, QObject* parent = nullptr);

    // Handles one line (see RigctlParser); call it only while not busy().
    void handle(QByteArrayView line);
    // A change is on its way to the radio; the next line waits for its answer.
    bool busy() const { return m_busy; }
    // The client, as "host:port".
    const QString& peer() const { return m_peer; }
    // Whose work the hub queues for this client.
    const RigClient& client() const { return m_client; }
    // The long name of the command it asked last; empty before its first.
    const QByteArray& lastAsked() const { return m_lastAsked; }

    // For the commands: the hub, with what it read last.
    const RigHub& hub() const { return m_hub; }
    const std::optional<RadioState>& radio() const;
    // Answers now.
    void answer(const RigctlReply& reply, int status);
    void answer(const QByteArray& text);
    // Runs change on the radio and answers reply with its status when it has run; after gets
    // the status first.
    void change(const RigctlReply& reply, const RigctlWrite::Change& change, bool needsOpen = true,
                const RigctlWrite::Answered& after = {});
    // The client keyed (on) or unkeyed the transmitter.
    void reportKeyed(bool on) { emit keyed(on); }
    // The client says goodbye: its connection closes once the answers are sent.
    void finish() { emit closeRequested(); }

signals:
    // Text to send to the client.
    void answered(const QByteArray& text);
    // busy() has ended.
    void ready();
    // The connection is to close once the answers are sent.
    void closeRequested();
    // The client keyed (on) or unkeyed the transmitter.
    void keyed(bool on);

private:
    RigHub& m_hub;
    QString m_peer;
    RigClient m_client;
    QByteArray m_lastAsked;
    bool m_busy = false;
};
