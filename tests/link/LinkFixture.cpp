/*
 * Builds and tears down the server and link module that the link tests work with. startServer sets
 * the values before it listens, so a link that connects finds them ready; createLink stores the
 * module in the global DDECommander, which destroyLink deletes and clears.
 */
#include "LinkFixture.h"

#include "Application.h"

#include <QDir>
#include <QtTest>

LinkFixture::LinkFixture()
{
    Application::setTitle(QStringLiteral("Vandrel"));
}

LinkFixture::~LinkFixture()
{
    // The link goes before the server, so it never sees the connection break during teardown.
    destroyLink();
    m_server.reset();
}

void LinkFixture::startServer(const QByteArray& frequency, const QByteArray& mode,
                              const QByteArray& smeter, const QByteArray& smeterString)
{
    m_server = std::make_unique<DdeServer>(QStringLiteral("CI-V Commander"));
    const QString ui = QStringLiteral("CIV_CommanderUI");
    const QString server = QStringLiteral("DDEServer");
    m_server->setValue(ui, QStringLiteral("FreqDisplay"), frequency);
    m_server->setValue(server, QStringLiteral("RadioMode"), mode);
    m_server->setValue(server, QStringLiteral("RadioSMeter"), smeter);
    m_server->setValue(server, QStringLiteral("RadioSMeterString"), smeterString);
    m_server->setValue(server, QStringLiteral("DDECommand"), QByteArray());
    QVERIFY2(m_server->listen(), qPrintable(m_server->errorString()));
}

void LinkFixture::createLink(int retryMilliseconds)
{
    DDECommander = new TDDECommander({&mainMode, &mainFrequency, &mainSmeter, &ledMeter});
    // The constructor has already made the first attempt, so this interval governs only the later
    // ones.
    DDECommander->RetryTimer->setInterval(retryMilliseconds);
}

void LinkFixture::putOnPath(const QString& name, const QString& program)
{
    QVERIFY(QFile::link(program, QDir(m_environment.binDir()).filePath(name)));
}

void LinkFixture::destroyLink()
{
    delete DDECommander;
    DDECommander = nullptr;
}
