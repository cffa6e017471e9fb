/*
 * Shows the state of the rig server in a group box and can launch the server. The constructor
 * wires two paths: a change of status redraws the labels through showStatus(), and the button runs
 * startServer(). After a launch, a timer has watchStart() refresh the status and read the new part
 * of the server's log. While that timer runs, showStatus() leaves the "starting ..." text alone
 * unless the server is running. The watch ends with a running server, a logged error or the time
 * limit; the last two emit startFailed().
 */
#include "StatusArea.h"

#include "ControlClient.h"
#include "Log.h"
#include "MessageLabel.h"
#include "ServerStatus.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

namespace
{
constexpr int kStartWatchMs = 250;
const QByteArray kErrorPrefix = "civ-commander: error: ";

// Programs' names are outside text: a tooltip, which would guess rich text, gets them escaped
// as rich text. Those through hamlib's network protocol are known by their address.
QString programsTip(const ServerStatus::Snapshot& now)
{
    QStringList lines;
    for (const QString& program : now.programs)
        lines.append(program.toHtmlEscaped());
    for (const QString& client : now.rigctlClients)
        lines.append(QStringLiteral("hamlib's network protocol: ") + client.toHtmlEscaped());
    // The qt tag makes Qt take the tip as rich text even when no name holds markup, so the escapes
    // are decoded and the br tags break lines. With no programs, the empty string leaves no
    // tooltip.
    return lines.isEmpty() ? QString()
                           : QStringLiteral("<qt>") + lines.join(QStringLiteral("<br>")) +
                                 QStringLiteral("</qt>");
}
} // namespace

// The labels and the button are created without a parent; adding them to the grid makes this group
// box their owner.
StatusArea::StatusArea(ServerStatus& status, QString program, QWidget* parent)
    : QGroupBox(QStringLiteral("Server"), parent), m_status(status), m_program(std::move(program)),
      m_server(new MessageLabel("serverState")), m_radio(new MessageLabel("serverRadio")),
      m_answers(new MessageLabel("radioAnswers")), m_programs(new MessageLabel("programs")),
      m_start(new QPushButton(QStringLiteral("St&art the server")))
{
    m_start->setObjectName(QStringLiteral("startServer"));
    auto* grid = new QGridLayout(this);
    const auto add = [grid](int row, int column, const QString& name, QWidget* value, int span) {
        grid->addWidget(new QLabel(name), row, column);
        grid->addWidget(value, row, column + 1, 1, span);
    };
    // The radio and what it answers can be long: they have the whole width.
    add(0, 0, QStringLiteral("civ-commander:"), m_server, 1);
    add(0, 2, QStringLiteral("Programs using the radio:"), m_programs, 1);
    add(1, 0, QStringLiteral("Radio:"), m_radio, 3);
    add(2, 0, QStringLiteral("Answers:"), m_answers, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(m_start, 0, 4, 3, 1);
    m_startWatch.setInterval(kStartWatchMs);
    connect(&m_status, &ServerStatus::changed, this, &StatusArea::showStatus);
    connect(m_start, &QPushButton::clicked, this, &StatusArea::startServer);
    connect(&m_startWatch, &QTimer::timeout, this, &StatusArea::watchStart);
    // The signal tells of later changes only, so the first display is drawn here.
    showStatus();
}

void StatusArea::showStatus()
{
    const ServerStatus::Snapshot& now = m_status.current();
    m_start->setVisible(!now.running);
    if (now.running)
        m_startWatch.stop();
    if (m_startWatch.isActive())
        return; // "starting ..." stays
    if (!now.running) {
        // An empty problem or the plain unreachable text reads as "not running"; another problem
        // is shown in its own words.
        const bool absent =
            now.problem.isEmpty() || now.problem == ControlClient::unreachableText(true, QString());
        m_server->showOutcome(false, absent ? QStringLiteral("not running") : now.problem);
        for (MessageLabel* label : {m_radio, m_answers, m_programs})
            label->showNote(QStringLiteral("-"));
        m_programs->setToolTip(QString());
        return;
    }
    m_server->showOutcome(true, QStringLiteral("running"));
    m_radio->showNote(now.radio);
    m_answers->showOutcome(now.answers, now.answers ? QStringLiteral("yes")
                                                    : QStringLiteral("no: ") + now.problem);
    // Both kinds of client count: two programs and one hamlib client show as 3.
    const qsizetype programs = now.programs.size() + now.rigctlClients.size();
    m_programs->showNote(programs == 0 ? QStringLiteral("none") : QString::number(programs));
    m_programs->setToolTip(programsTip(now));
}

// The log's size is taken before the launch, so what the new server appends lies past that offset.
// QFileInfo gives 0 for a file that does not exist yet, and then the log is read whole.
void StatusArea::startServer()
{
    // Without a reader on stderr the server logs to its file, as when Vandrel starts it; what
    // it says there about a failed start is shown.
    m_logStart = QFileInfo(Log::fileWhenDetached()).size();
    QProcess server;
    server.setProgram(m_program);
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    // Detached, the server outlives this window. Success means only that the process was launched,
    // not that it serves, hence the watch below.
    if (!server.startDetached()) {
        m_server->showOutcome(false, QStringLiteral("cannot start ") + m_program);
        emit startFailed(
            QStringLiteral("cannot start %1: %2").arg(m_program, server.errorString()));
        return;
    }
    m_server->showNote(QStringLiteral("starting ..."));
    m_startWatched = 0;
    m_startWatch.start();
    m_status.refresh();
}

void StatusArea::watchStart()
{
    m_status.refresh();
    const QString errors = errorsLoggedSinceStart();
    // With a tick each 250 ms, the 40th reaches 40 * 250 = 10000 ms and counts as late.
    const bool late = ++m_startWatched * kStartWatchMs >= startWaitMs;
    if (errors.isEmpty() && !late)
        return;
    // Stopped before the redraw: with the timer active, showStatus() would return early and
    // "starting ..." would stay.
    m_startWatch.stop();
    showStatus();
    emit startFailed(errors.isEmpty() ? QStringLiteral("no word from it within %1 s; see %2")
                                            .arg(startWaitMs / 1000)
                                            .arg(Log::fileWhenDetached())
                                      : errors);
}

// Reads the log anew at each tick. A log that cannot be opened gives an empty string, which the
// caller takes as no error so far, so the watch goes on until the time limit.
QString StatusArea::errorsLoggedSinceStart() const
{
    QFile log(Log::fileWhenDetached());
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    // A file started afresh meanwhile is read from its beginning.
    if (log.size() >= m_logStart)
        log.seek(m_logStart);
    QStringList errors;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.startsWith(kErrorPrefix))
            errors.append(QString::fromUtf8(line.mid(kErrorPrefix.size())));
    }
    return errors.join(QStringLiteral("; "));
}
