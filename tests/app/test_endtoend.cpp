#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "XWindowTree.h"

#include <QImage>
#include <QtTest>
#include <memory>

namespace
{
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);

// Runs a program of the build to its end and gives its standard output.
QString run(const QString& program, const QStringList& arguments)
{
    ChildProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The X window id of the Vandrel window, from the X server's own tree.
QString vandrelWindow()
{
    return XWindowTree::find(QStringLiteral("Vandrel 1.1.6"));
}

// A screenshot of the live window taken by the X server, not by the program.
QImage screenshot(const QString& window, const QString& folder)
{
    const QString file = folder + QStringLiteral("/vandrel.png");
    ChildProcess import;
    import.start(TestEnvironment::hostProgram(QStringLiteral("import")),
                 {QStringLiteral("-window"), window, file});
    if (!import.waitForFinished(15000))
        return QImage();
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}
} // namespace

// The rig server with its simulated transceiver and Vandrel, two processes under Xvfb.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>();
        m_server = start(QStringLiteral(CIV_COMMANDER), {QStringLiteral("--seed"), "3"});
        QVERIFY(m_server->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(ctl({QStringLiteral("value"), QStringLiteral("CIV_CommanderUI"),
                                      QStringLiteral("FreqDisplay")})
                                     .contains(QLatin1Char('.')),
                                 10000);
        m_vandrel = start(QStringLiteral(VANDREL), {});
        QVERIFY(m_vandrel->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!vandrelWindow().isEmpty(), 10000);
    }
    void cleanup()
    {
        m_vandrel->terminate();
        QVERIFY(m_vandrel->waitForFinished(10000));
        QCOMPARE(m_vandrel->exitCode(), 0);
        ctl({QStringLiteral("quit")});
        QVERIFY(m_server->waitForFinished(10000));
        m_vandrel.reset();
        m_server.reset();
        m_environment.reset();
    }

    void readoutColoursOnAScreenshot()
    {
        ctl({QStringLiteral("freq"), QStringLiteral("7074000")});
        ctl({QStringLiteral("smeter"), QStringLiteral("20")});
        QTemporaryDir shots;
        QImage image;
        // The readouts follow the server's announcements; wait until the bar shows S9+20.
        QTRY_VERIFY_WITH_TIMEOUT((image = screenshot(vandrelWindow(), shots.path()),
                                  !image.isNull() && image.pixelColor(8 + 6 * 13 + 3, 64) == kRed),
                                 15000);
        QCOMPARE(image.size(), QSize(414, 118));
        // Green figures on black: the mode and frequency readouts.
        QCOMPARE(image.pixelColor(10, 10), kBlack);
        QVERIFY(hasColour(image, QRect(8, 24, 209, 32), kLime));
        QVERIFY(hasColour(image, QRect(8, 8, 209, 16), kLime));
        // The bar: green, yellow and red zones lit; the S-meter text "S9+20" is red.
        QCOMPARE(image.pixelColor(8 + 3, 64), kLime);
        QCOMPARE(image.pixelColor(8 + 6 * 9 + 3, 64), QColor(255, 255, 0));
        QVERIFY(hasColour(image, QRect(162, 56, 55, 17), kRed));
        QVERIFY(!hasColour(image, QRect(162, 56, 55, 17), kLime));
    }

private:
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<ChildProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, arguments);
        return process;
    }
    QString ctl(const QStringList& arguments)
    {
        return run(QStringLiteral(CIV_COMMANDER_CTL), arguments);
    }

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_vandrel;
};

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
