#include "ChildProcess.h"
#include "Exception.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"
#include "mRegistry.h"

#include <QFile>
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

// Writes text as the REG_SZ value kName of kKey.
void storeValue(const QString& text)
{
    RegKey key;
    QCOMPARE(RegistryStore::currentUser().createKey(kKey, RegAccess::AllAccess, key),
             RegStatus::Success);
    QCOMPARE(key.setValue(kName, RegType::Sz, text.toLatin1() + '\0'), RegStatus::Success);
}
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
        storeValue(before);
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

    // Short-lived programs open the registry, write and close it, one after another, while
    // this process reads it without pause: each finds the WAL index in use and leaves it in
    // place, so that the reads (of a value too large to be kept in memory) go on undisturbed.
    // The sqlite3 shell stands in for them: it opens the file anew for every write, as a
    // program of its own would.
    void readerOutlastsShortLivedWriters()
    {
        constexpr int kShells = 12;
        constexpr int kOpensEach = 20;
        const TestEnvironment environment;
        const QString sqlite = TestEnvironment::hostProgram(QStringLiteral("sqlite3"));
        QVERIFY2(!sqlite.isEmpty(), "the sqlite3 shell is missing (tools/setup.sh installs it)");
        const QString value(kSize, u'A');
        storeValue(value);
        TmRegistry reader;
        reader.setKey(kKey);
        const QByteArray rewrite = ".open " + QFile::encodeName(RegistryStore::defaultPath()) +
                                   "\n.timeout 5000\nUPDATE regvalues SET data = data;\n";
        for (int shell = 0; shell < kShells; ++shell) {
            ChildProcess writer;
            writer.setProcessChannelMode(QProcess::ForwardedChannels);
            writer.start(sqlite, {QStringLiteral("-bail")});
            QVERIFY(writer.waitForStarted());
            writer.write(rewrite.repeated(kOpensEach));
            writer.closeWriteChannel();
            while (!writer.waitForFinished(0))
                QCOMPARE(reader.ReadString(kName), value);
            QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer.exitCode(), 0);
        }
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
