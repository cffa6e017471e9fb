#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) into a Qt signal on the
// GUI thread, so that the program can close its main window and end in its usual order. The
// signal handler only writes a byte to a pipe; a signal that comes during start-up is
// delivered once the message loop runs.
class TerminationSignals : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    // Installs the handlers.
    TerminationSignals();
    // Restores the default handlers.
    ~TerminationSignals() override;

signals:
    // One of the signals arrived.
    void received();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
