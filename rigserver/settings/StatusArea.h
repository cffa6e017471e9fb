#pragma once

#include <QGroupBox>
#include <QString>

class MessageLabel;
class QPushButton;
class ServerStatus;

// The running server at a glance: whether it runs, its radio and whether the radio answers,
// the open conversations; and a button to start the server when it does not run.
class StatusArea : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusArea)

public:
    // program: civ-commander, started by the button.
    StatusArea(ServerStatus& status, QString program, QWidget* parent = nullptr);

private:
    void showStatus();
    void startServer();

    ServerStatus& m_status;
    QString m_program;
    MessageLabel* m_server = nullptr;
    MessageLabel* m_radio = nullptr;
    MessageLabel* m_answers = nullptr;
    MessageLabel* m_conversations = nullptr;
    QPushButton* m_start = nullptr;
};
