#include "StatusArea.h"

#include "ControlClient.h"
#include "MessageLabel.h"
#include "ServerStatus.h"

#include <QGridLayout>
#include <QLabel>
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
    auto* grid = new QGridLayout(this);
    const auto add = [grid](int row, int column, const QString& name, QWidget* value) {
        grid->addWidget(new QLabel(name), row, column);
        grid->addWidget(value, row, column + 1);
    };
    add(0, 0, QStringLiteral("civ-commander:"), m_server);
    add(0, 2, QStringLiteral("Radio:"), m_radio);
    add(1, 0, QStringLiteral("Answers:"), m_answers);
    add(1, 2, QStringLiteral("Conversations:"), m_conversations);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    grid->addWidget(m_start, 0, 4, 2, 1);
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
