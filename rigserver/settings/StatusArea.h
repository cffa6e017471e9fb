#pragma once

#include <QGroupBox>
#include <QString>
#include <QTimer>

class MessageLabel;
class QPushButton;
class ServerStatus;

// The running server at a glance: whether it runs, its radio and whether the radio answers,
// the programs that use it; and a button to start the server when it does not run.
class StatusArea : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusArea)

public:
    // How long a server just started may take to serve before it counts as not started.
    static constexpr int startWaitMs = 10000;

    // program: civ-commander, started by the button.
    StatusArea(ServerStatus& status, QString program, QWidget* parent = nullptr);

signals:
    // A server started by the button did not come up; why, in its own words where it left any.
    void startFailed(const QString& why);

private:
    void showStatus();
    void startServer();
    void watchStart();
    QString errorsLoggedSinceStart() const;

    ServerStatus& m_status;
    QString m_program;
    MessageLabel* m_server = nullptr;
    MessageLabel* m_radio = nullptr;
    MessageLabel* m_answers = nullptr;
    MessageLabel* m_programs = nullptr;
    QPushButton* m_start = nullptr;
    QTimer m_startWatch;
    int m_startWatched = 0; // times the start has been looked at
    qint64 m_logStart = 0;  // the size of the server's log file when the button started it
};
