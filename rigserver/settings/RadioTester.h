#pragma once

#include "RadioCheck.h"
#include "RadioSettings.h"
#include "ServerStatus.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

// The Test button's work, off the window's thread: reads the radio with the settings on
// screen through `civ-commander --test` in a child process, which ends after
// RadioCheck::timeLimitMs at the latest. When the running server holds the same port, the
// server runs the check instead, with its own radio closed meanwhile, so the two never fight
// over the port; it answers within RadioCheck::serverLimitMs.
class RadioTester : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RadioTester)

public:
    // program: civ-commander, which runs the check.
    explicit RadioTester(QString program, QObject* parent = nullptr);
    // Waits for a check still running (it ends within its time limit).
    ~RadioTester() override;

    // Starts a check of settings, unless one runs; finished() follows.
    void test(const RadioSettings& settings, const ServerStatus::Snapshot& server);
    // A check is running.
    bool isBusy() const { return m_busy; }
    // The server serving device holds the port that settings use.
    static bool samePort(const RadioSettings& settings, const QString& device);

signals:
    void finished(const RadioCheck::Result& result);

private:
    void testHere(const RadioSettings& settings);
    void testThroughServer(const RadioSettings& settings);
    void finish(const RadioCheck::Result& result);

    QString m_program;
    std::unique_ptr<QThread> m_thread;
    bool m_busy = false;
};
