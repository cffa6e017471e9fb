#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C, a closed terminal) into a normal close of
// the main window, so that shut-down runs its usual order and the window position is saved.
// The signal handler only writes a byte to a pipe; the close happens on the GUI thread.
class TerminationSignals : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationSignals)

public:
    // Installs the handlers; `window` is closed when one of the signals arrives.
    explicit TerminationSignals(QWidget* window);
    // Restores the default handlers.
    ~TerminationSignals() override;

private:
    void drain();

    QWidget* m_window = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};
