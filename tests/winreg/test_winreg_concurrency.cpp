#include "ChildProcess.h"
#include "Exception.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"
#include "mRegistry.h"

#include <QProcess>
#include <QTest>
#include <memory>
#include <vector>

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

    // Many short-lived programs open the registry, write and close it while this process reads
    // it without pause: each finds the WAL index in use and leaves it in place, so that the
    // reads (of a value too large to be kept in memory) go on undisturbed.
    void readerOutlastsShortLivedWriters()
    {
        constexpr int kWriters = 120;
        constexpr int kAtOnce = 3;
        const TestEnvironment environment;
        const QString before(kSize, u'A');
        storeValue(before);
        TmRegistry reader;
        reader.setKey(kKey);
        std::vector<std::unique_ptr<ChildProcess>> writers;
        int started = 0;
        int failed = 0;
        while (started < kWriters || !writers.empty()) {
            std::erase_if(writers, [&](const std::unique_ptr<ChildProcess>& writer) {
                writer->waitForFinished(0);
                if (writer->state() != QProcess::NotRunning)
                    return false;
                failed += writer->exitStatus() != QProcess::NormalExit || writer->exitCode() != 0;
                return true;
            });
            while (started < kWriters && writers.size() < kAtOnce) {
                auto writer = std::make_unique<ChildProcess>();
                writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                writer->start(QStringLiteral(WINREG_WRITER),
                              {QStringLiteral("1"), QString::number(kSize)});
                QVERIFY(writer->waitForStarted());
                writers.push_back(std::move(writer));
                ++started;
            }
            const QString text = reader.ReadString(kName);
            QVERIFY2(text == before || text == QString(kSize, u'B'), "a wrong value was read");
        }
        QCOMPARE(failed, 0);
        QCOMPARE(reader.ReadString(kName), QString(kSize, u'B'));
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
