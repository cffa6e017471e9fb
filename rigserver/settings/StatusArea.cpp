#include "StatusArea.h"

#include "ControlClient.h"
#include "MessageLabel.h"
#include "ServerStatus.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace
{
constexpr int kStartWaitMs = 3000;
} // namespace

StatusArea::StatusArea(ServerStatus& status, QString program, QWidget* parent)
    : QGroupBox(QStringLiteral("Server"), parent), m_status(status), m_program(std::move(program)),
      m_server(new MessageLabel("serverState")), m_radio(new MessageLabel("serverRadio")),
      m_answers(new MessageLabel("radioAnswers")),
      m_conversations(new MessageLabel("conversations")),
      m_start(new QPushButton(QStringLiteral("St&art the server")))
{
    m_start->setObjectName(QStringLiteral("startServer"));
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server, 1);
    serverRow->addWidget(m_start);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("civ-commander:"), serverRow);
    form->addRow(QStringLiteral("Radio:"), m_radio);
    form->addRow(QStringLiteral("Answers:"), m_answers);
    form->addRow(QStringLiteral("Conversations:"), m_conversations);
    connect(&m_status, &ServerStatus::changed, this, &StatusArea::showStatus);
    connect(m_start, &QPushButton::clicked, this, &StatusArea::startServer);
    showStatus();
}

void StatusArea::showStatus()
{
    const ServerStatus::Snapshot& now = m_status.current();
    m_start->setVisible(!now.running);
    if (!now.running) {
        const bool absent =
            now.problem.isEmpty() || now.problem == ControlClient::unreachableText(true, QString());
        m_server->showOutcome(false, absent ? QStringLiteral("not running") : now.problem);
        for (MessageLabel* label : {m_radio, m_answers, m_conversations})
            label->showNote(QStringLiteral("-"));
        return;
    }
    m_server->showOutcome(true, QStringLiteral("running"));
    m_radio->showNote(now.radio);
    m_answers->showOutcome(now.answers, now.answers ? QStringLiteral("yes")
                                                    : QStringLiteral("no: ") + now.problem);
    m_conversations->showNote(QString::number(now.conversations));
}

void StatusArea::startServer()
{
    if (!QProcess::startDetached(m_program, {})) {
        m_server->showOutcome(false, QStringLiteral("cannot start ") + m_program);
        return;
    }
    m_server->showNote(QStringLiteral("starting ..."));
    m_status.refresh();
    // A server that ends at once (a bad config file) leaves the status as it was.
    QTimer::singleShot(kStartWaitMs, this, &StatusArea::showStatus);
}
