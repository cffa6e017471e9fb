/*
 * Polls the server with the control command "status" and keeps the latest answer as a snapshot.
 * The timer and outside callers both go through refresh(), which lets one request run at a time.
 * Its answer is parsed, or turned into the snapshot of a server that is not running, and handed to
 * take(). Listeners hear changed() only when the snapshot differs, so a steady server causes no
 * redrawing.
 */
#include "ServerStatus.h"

#include "AsyncControlRequest.h"

namespace
{
// The snapshot that the lines "key: value" of a status answer give.
ServerStatus::Snapshot parse(const QString& text)
{
    ServerStatus::Snapshot snapshot;
    snapshot.running = true;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString key = line.section(QStringLiteral(": "), 0, 0);
        // Takes all that follows the first separator, so later ones stay in the value: "answers:
        // no: port: busy" gives "no: port: busy", and the problem becomes "port: busy".
        const QString value = line.section(QStringLiteral(": "), 1);
        if (key == QLatin1String("radio")) {
            snapshot.radio = value;
        } else if (key == QLatin1String("device")) {
            snapshot.device = value;
        } else if (key == QLatin1String("answers")) {
            // "yes", or "no: why"
            snapshot.answers = value == QLatin1String("yes");
            snapshot.problem =
                snapshot.answers ? QString() : value.section(QStringLiteral(": "), 1);
        } else if (key == QLatin1String("program")) {
            snapshot.programs.append(value);
        } else if (key == QLatin1String("rigctl")) {
            snapshot.rigctl = value;
        } else if (key == QLatin1String("rigctl client")) {
            snapshot.rigctlClients.append(value);
        }
    }
    return snapshot;
}
} // namespace

ServerStatus::ServerStatus(int intervalMs, QObject* parent) : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ServerStatus::refresh);
    m_timer.start();
    refresh();
}

void ServerStatus::refresh()
{
    // One question at a time: a server slow to answer is not asked again meanwhile.
    if (m_asking)
        return;
    m_asking = true;
    AsyncControlRequest::send({QStringLiteral("status")}, m_timer.interval(), this,
                              [this](const ControlClient::Answer& answer) {
                                  // Cleared before take(), since a listener to changed() may call
                                  // refresh() again at once.
                                  m_asking = false;
                                  if (answer.ok)
                                      take(parse(answer.text));
                                  else
                                      take({false, {}, {}, false, answer.text, {}, {}, {}});
                              });
}

void ServerStatus::take(const Snapshot& snapshot)
{
    if (snapshot == m_current)
        return;
    m_current = snapshot;
    emit changed();
}
