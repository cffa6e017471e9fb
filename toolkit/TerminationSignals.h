#pragma once

#include <QObject>
#include <chrono>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) into a stop request that
// the GUI thread carries out through Application::terminate(). The handler only writes a byte
// to a pipe, which the next event loop to run takes, a nested one (an error box, a wait for
// the server) included. A main thread that takes no request within the grace time is stuck:
// the program then says so on stderr and ends by the signal's default action, unsaved.
class TerminationSignals : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    // Installs the handlers; grace: how long a request may wait for the main thread.
    explicit TerminationSignals(std::chrono::seconds grace = std::chrono::seconds(10));
    // Restores the default handlers.
    ~TerminationSignals() override;

    // The message loop has ended: the program ends by bounded steps of its own from here (a
    // save waits a limited time for another program's lock), and a stop request that comes
    // meanwhile no longer counts the grace time. One still closes an error box shown then.
    void ending();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
