// Helper for test_linksupervisor, put on PATH as CI-V: the server that the link starts after a
// failed connect. Like a real server it takes a moment before it listens. It serves the items
// the link binds, ends at once (as if killed) on the execute "quit", leaves quietly when the
// service is already served, and never outlives the test named by VANDREL_TEST_PID.
#include "DdeServer.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QThread::msleep(300);
    DdeServer server(QStringLiteral("CI-V Commander"));
    const QString ui = QStringLiteral("CIV_CommanderUI");
    const QString topic = QStringLiteral("DDEServer");
    server.setValue(ui, QStringLiteral("FreqDisplay"), "14.074000");
    server.setValue(topic, QStringLiteral("RadioMode"), "USB");
    server.setValue(topic, QStringLiteral("RadioSMeter"), "0.5");
    server.setValue(topic, QStringLiteral("RadioSMeterString"), "S9");
    server.setValue(topic, QStringLiteral("DDECommand"), "Ready");
    if (!server.listen())
        return 0;
    QObject::connect(&server, &DdeServer::executeReceived,
                     [](quint64, const QString&, const QByteArray& command) {
                         if (command == "quit")
                             std::_Exit(0);
                     });
    const pid_t owner = pid_t(qEnvironmentVariableIntValue("VANDREL_TEST_PID"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [owner] {
        if (owner <= 0 || ::kill(owner, 0) != 0)
            std::_Exit(0);
    });
    watch.start(100);
    return app.exec();
}
