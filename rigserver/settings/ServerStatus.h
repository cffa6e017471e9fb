#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// What the settings window shows of the running server, asked every interval through the
// control command "status".
class ServerStatus : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerStatus)

public:
    struct Snapshot {
        bool running = false; // the server answered
        QString radio;        // its radio, as the server names it
        QString device;       // the radio's device or host:port; empty when it has none
        bool answers = false; // the radio answers
        QString problem;      // why it does not answer, or why the server is not reached
        QStringList programs; // the programs in conversation with it, "vandrel (4711)"
        // Where it serves hamlib's network protocol, "127.0.0.1:4532", or "not serving: why";
        // empty from a server without it.
        QString rigctl;
        // The programs connected to it, "127.0.0.1:50412, last asked get_freq".
        QStringList rigctlClients;

        bool operator==(const Snapshot&) const = default;
    };

    explicit ServerStatus(int intervalMs = 1000, QObject* parent = nullptr);

    const Snapshot& current() const { return m_current; }
    // Asks again now (after a change the user made); the answer comes as changed().
    void refresh();

signals:
    // The snapshot differs from the last one.
    void changed();

private:
    void take(const Snapshot& snapshot);

    QTimer m_timer;
    Snapshot m_current;
    bool m_asking = false;
};
