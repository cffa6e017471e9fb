#include "ChildProcess.h"
#include "Exception.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"
#include "mRegistry.h"

#include <QProcess>
#include <QTest>

namespace
{
const QString kKey =
    QStringLiteral("\\software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences\\");
const QString kName = QStringLiteral("SequenceName_0");
// Large enough to span many database pages, so that a torn write would show.
constexpr int kSize = 100000;
constexpr int kWrites = 201;
} // namespace

class TestWinregConcurrency : public QObject
{
    Q_OBJECT

private slots:
    // While another process rewrites a value, every read gives one whole version of it and
    // no read fails.
    void readerSeesWholeValuesOnly()
    {
        const TestEnvironment environment;
        const QString before(kSize, u'A');
        const QString after(kSize, u'B');
        {
            RegKey key;
            QCOMPARE(RegistryStore::currentUser().createKey(kKey, RegAccess::AllAccess, key),
                     RegStatus::Success);
            QCOMPARE(key.setValue(kName, RegType::Sz, before.toLatin1() + '\0'),
                     RegStatus::Success);
        }
        TmRegistry reader;
        reader.setKey(kKey);
        QCOMPARE(reader.ReadString(kName), before);

        ChildProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(WINREG_WRITER),
                     {QString::number(kWrites), QString::number(kSize)});
        QVERIFY(writer.waitForStarted());
        int reads = 0;
        while (writer.state() != QProcess::NotRunning) {
            try {
                const QString text = reader.ReadString(kName);
                QVERIFY2(text == before || text == after, "a half-written value was read");
            } catch (const Exception& e) {
                QFAIL(qPrintable(e.message()));
            }
            ++reads;
            writer.waitForFinished(0);
        }
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(reader.ReadString(kName), after);
        qInfo("%d reads while the other process wrote %d times", reads, kWrites);
    }

    // Reads are answered from memory while nothing changes; what another process writes,
    // the key itself appearing included, is read at the next read.
    void nextReadSeesAnotherProcessesWrite()
    {
        const TestEnvironment environment;
        {
            RegKey key; // the database exists, the key not yet
            QCOMPARE(RegistryStore::currentUser().createKey(u"Software", RegAccess::AllAccess, key),
                     RegStatus::Success);
        }
        TmRegistry reader;
        reader.setKey(kKey);
        QCOMPARE(reader.ReadString(kName), QString());
        QCOMPARE(reader.ReadString(kName), QString());
        for (int writes : {1, 2}) {
            QCOMPARE(QProcess::execute(QStringLiteral(WINREG_WRITER),
                                       {QString::number(writes), QStringLiteral("10")}),
                     0);
            QCOMPARE(reader.ReadString(kName), QString(10, writes == 1 ? u'B' : u'A'));
            QCOMPARE(reader.ReadString(kName), QString(10, writes == 1 ? u'B' : u'A'));
        }
    }
};

QTEST_GUILESS_MAIN(TestWinregConcurrency)
#include "test_winreg_concurrency.moc"
