#pragma once

#include "DDEC.h"
#include "DdeServer.h"
#include "ErrorBoxRecorder.h"
#include "LEDMeter.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <QTemporaryDir>
#include <memory>

// A link module against an in-process "CI-V Commander" server in a private runtime folder,
// with stand-ins for the main window's readouts. PATH holds no program (TestEnvironment), so
// the program-start try after a failed connect finds nothing.
class LinkFixture
{
public:
    LinkFixture();
    ~LinkFixture();

    // Starts the server with the given values; an empty S-meter text leaves the item unset.
    void startServer(const QByteArray& frequency = "14.074000", const QByteArray& mode = "USB",
                     const QByteArray& smeter = "0.5", const QByteArray& smeterString = "S9");
    // Creates the link module (its first attempt runs at once) with a short retry interval.
    void createLink(int retryMilliseconds = 50);
    // Destroys the link module.
    void destroyLink();
    // Puts program on the link's PATH under the name name.
    void putOnPath(const QString& name, const QString& program);

    DdeServer& server() { return *m_server; }
    void stopServer() { m_server.reset(); }
    TDDECommander& link() { return *DDECommander; }

    ErrorBoxRecorder errorBox;
    QLabel mainMode;
    QLabel mainFrequency;
    QLabel mainSmeter;
    TLEDMeter ledMeter;

private:
    TestEnvironment m_environment;
    std::unique_ptr<DdeServer> m_server;
};
