#include "ChildProcess.h"
#include "FileLocks.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>

Q_DECLARE_METATYPE(RegStatus)

namespace
{
// The key and value that test_winreg_writer writes.
const QString kKey =
    QStringLiteral("Software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences");
const QString kWritten = QStringLiteral("SequenceName_0");
const QByteArray kNewer = QByteArray(10, 'B') + '\0';
const QByteArray kOld("old", 4);
} // namespace

// Sync and backup programs put another database file in place by rename; someone may remove
// the WAL index, which the next program then makes anew. An open store moves to the files now
// at its path.
class TestWinregReplaced : public QObject
{
    Q_OBJECT

private slots:
    void followsReplacedFiles_data()
    {
        QTest::addColumn<bool>("renameDatabase");
        QTest::addColumn<bool>("noticedByWrite");
        QTest::addColumn<RegStatus>("untouchedValue");
        QTest::addColumn<RegStatus>("keyOpenedBefore");
        QTest::newRow("database renamed over, read")
            << true << false << RegStatus::FileNotFound << RegStatus::KeyDeleted;
        QTest::newRow("database renamed over, write")
            << true << true << RegStatus::FileNotFound << RegStatus::KeyDeleted;
        QTest::newRow("index removed, read")
            << false << false << RegStatus::Success << RegStatus::Success;
        QTest::newRow("index removed, write")
            << false << true << RegStatus::Success << RegStatus::Success;
    }

    // Reads notice the new files once the file check interval has passed, writes (from the
    // creating open of their key on) at once; a write goes to the new file and brings back no
    // value of the old view. A value that only the old file held stays gone, and so does a key
    // opened in it: its id may name another key in the new file.
    void followsReplacedFiles()
    {
        QFETCH(bool, renameDatabase);
        QFETCH(bool, noticedByWrite);
        QFETCH(RegStatus, untouchedValue);
        QFETCH(RegStatus, keyOpenedBefore);
        const TestEnvironment environment;
        const QString path = RegistryStore::defaultPath();
        RegistryStore store(path);
        store.setFileCheckInterval(std::chrono::hours(1));
        RegKey before;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, before), RegStatus::Success);
        QCOMPARE(before.setValues({{kWritten, RegType::Sz, kOld},
                                   {QStringLiteral("Untouched"), RegType::Sz, kOld}}),
                 RegStatus::Success);
        QCOMPARE(read(store, kWritten), kOld);

        if (renameDatabase) {
            const TestEnvironment elsewhere;
            QVERIFY(writeInAnotherProcess());
            QVERIFY(std::rename(QFile::encodeName(RegistryStore::defaultPath()).constData(),
                                QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(path + QStringLiteral("-shm")));
            QVERIFY(writeInAnotherProcess());
        }

        if (noticedByWrite) {
            RegKey key;
            QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
            QCOMPARE(key.setValue(u"Mine", RegType::Sz, "mine"), RegStatus::Success);
        } else {
            store.setFileCheckInterval(std::chrono::milliseconds(0));
        }
        QCOMPARE(read(store, kWritten), kNewer);

        RegistryStore fresh(path);
        QCOMPARE(read(fresh, kWritten), kNewer);
        QCOMPARE(read(fresh, QStringLiteral("Mine")),
                 noticedByWrite ? QByteArray("mine") : QByteArray());
        RegKey key;
        RegValue value;
        QCOMPARE(fresh.openKey(kKey, RegAccess::Read, key), RegStatus::Success);
        QCOMPARE(key.readValue(u"Untouched", 10, value), untouchedValue);
        QCOMPARE(before.setValue(u"Late", RegType::Sz, "late"), keyOpenedBefore);
    }

    void endingStoreLeavesReplacedFiles_data()
    {
        QTest::addColumn<bool>("renameDatabase");
        QTest::newRow("database renamed over") << true;
        QTest::newRow("index removed") << false;
    }

    // A store that ends before it has noticed the replaced files leaves them as its next call
    // would have: it neither leaves the old file's WAL to the new file nor checkpoints through
    // its old index and then removes the WAL that other programs write to.
    void endingStoreLeavesReplacedFiles()
    {
        QFETCH(bool, renameDatabase);
        const TestEnvironment environment;
        const QString path = RegistryStore::defaultPath();
        {
            RegistryStore store(path);
            store.setFileCheckInterval(std::chrono::hours(1));
            RegKey key;
            QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
            QCOMPARE(key.setValue(kWritten, RegType::Sz, kOld), RegStatus::Success);
            if (renameDatabase) {
                const TestEnvironment elsewhere;
                QVERIFY(writeInAnotherProcess());
                QVERIFY(std::rename(QFile::encodeName(RegistryStore::defaultPath()).constData(),
                                    QFile::encodeName(path).constData()) == 0);
            } else {
                QVERIFY(QFile::remove(path + QStringLiteral("-shm")));
                QVERIFY(writeInAnotherProcess());
            }
        }
        RegistryStore fresh(path);
        QCOMPARE(read(fresh, kWritten), kNewer);
    }

    // A program that still reads the old file (here the sqlite3 shell, from a transaction
    // begun before the last write) keeps the old file's latest pages from being moved out of
    // the WAL, where the new file would take them for its own. The store stays with the old
    // file until they can be moved: reads go on there, writes fail, and the new file stays as
    // it was put in place. The shell then keeps the old file open, idle, which hinders no one.
    void staysWhileReplacedFileIsRead()
    {
        const TestEnvironment environment;
        const QString path = RegistryStore::defaultPath();
        const QString sqlite = TestEnvironment::hostProgram(QStringLiteral("sqlite3"));
        QVERIFY2(!sqlite.isEmpty(), "the sqlite3 shell is missing (tools/setup.sh installs it)");
        RegistryStore store(path);
        store.setFileCheckInterval(std::chrono::milliseconds(0));
        store.setLockWait(std::chrono::milliseconds(100));
        RegKey key;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(kWritten, RegType::Sz, kOld), RegStatus::Success);
        ChildProcess reader;
        reader.start(sqlite, {QStringLiteral("-bail"), path});
        QVERIFY(reader.waitForStarted());
        QVERIFY(runInShell(reader, "BEGIN; SELECT count(*) FROM regvalues"));
        QCOMPARE(key.setValue(u"Untouched", RegType::Sz, kOld), RegStatus::Success);
        {
            const TestEnvironment elsewhere;
            QVERIFY(writeInAnotherProcess());
            QVERIFY(std::rename(QFile::encodeName(RegistryStore::defaultPath()).constData(),
                                QFile::encodeName(path).constData()) == 0);
        }

        QCOMPARE(read(store, kWritten), kOld);
        QCOMPARE(key.setValue(u"Mine", RegType::Sz, "mine"), RegStatus::CantWrite);
        QVERIFY(store.errorText().contains(path));
        QVERIFY(runInShell(reader, "COMMIT"));
        QCOMPARE(read(store, kWritten), kNewer);
        RegistryStore fresh(path);
        QCOMPARE(read(fresh, kWritten), kNewer);
        QCOMPARE(read(fresh, QStringLiteral("Untouched")), QByteArray());
    }

    // Someone removes the WAL and its index beside an open store: what the store committed
    // since the last checkpoint is then only in the WAL it still has open. It moves that into
    // the database file before it goes on with new ones.
    void keepsCommitsOfRemovedWal()
    {
        const TestEnvironment environment;
        const QString path = RegistryStore::defaultPath();
        RegistryStore store(path);
        store.setFileCheckInterval(std::chrono::hours(1));
        RegKey key;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(kWritten, RegType::Sz, kOld), RegStatus::Success);
        for (const char* side : {"-wal", "-shm"})
            QVERIFY(QFile::remove(path + QLatin1String(side)));

        store.setFileCheckInterval(std::chrono::milliseconds(0));
        QCOMPARE(read(store, kWritten), kOld);
        QCOMPARE(key.setValue(u"Mine", RegType::Sz, "mine"), RegStatus::Success);
        RegistryStore fresh(path);
        QCOMPARE(read(fresh, kWritten), kOld);
        QCOMPARE(read(fresh, QStringLiteral("Mine")), QByteArray("mine"));
    }

    // While a store still has the replaced file open, the WAL and index at the path are that
    // file's. Another program that opened the new file then would take the old file's latest
    // pages for pages of the new one (and write them into it at its next checkpoint): it fails
    // instead, naming the process that holds the old file, until the store has emptied the WAL
    // into the old file.
    void refusesWalOfReplacedFile()
    {
        const TestEnvironment environment;
        const QString path = RegistryStore::defaultPath();
        RegistryStore store(path);
        store.setFileCheckInterval(std::chrono::hours(1));
        RegKey key;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(u"Untouched", RegType::Sz, kOld), RegStatus::Success);
        {
            const TestEnvironment elsewhere;
            QVERIFY(writeInAnotherProcess());
            QVERIFY(std::rename(QFile::encodeName(RegistryStore::defaultPath()).constData(),
                                QFile::encodeName(path).constData()) == 0);
        }

        ChildProcess refused;
        refused.start(QStringLiteral(WINREG_WRITER), {QStringLiteral("1"), QStringLiteral("1")});
        QVERIFY(refused.waitForFinished());
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY(refused.readAllStandardError().contains(
            QByteArray::number(QCoreApplication::applicationPid())));
        store.setFileCheckInterval(std::chrono::milliseconds(0));
        QCOMPARE(read(store, kWritten), kNewer);
        QVERIFY(writeInAnotherProcess());
        RegistryStore fresh(path);
        QCOMPARE(read(fresh, QStringLiteral("Untouched")), QByteArray());
    }

    void storesOfOneProcessMoveTogether_data()
    {
        QTest::addColumn<bool>("renameDatabase");
        QTest::newRow("database renamed over") << true;
        QTest::newRow("index removed") << false;
    }

    // The connections of one process to a database file share SQLite's mapping of its index. A
    // store that moved while another store of the process kept the old files would go on with
    // the old index beside the programs that use the new one, and destroy what they write; or
    // map the index a second time, and lose the process's locks on it when the other store
    // leaves. It fails instead until the other store has left.
    void storesOfOneProcessMoveTogether()
    {
        QFETCH(bool, renameDatabase);
        const TestEnvironment environment;
        const QString path = RegistryStore::defaultPath();
        RegistryStore first(path);
        RegistryStore second(path);
        second.setFileCheckInterval(std::chrono::hours(1));
        RegKey key;
        QCOMPARE(first.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(kWritten, RegType::Sz, kOld), RegStatus::Success);
        QCOMPARE(read(second, kWritten), kOld);
        if (renameDatabase) {
            const TestEnvironment elsewhere;
            QVERIFY(writeInAnotherProcess());
            QVERIFY(std::rename(QFile::encodeName(RegistryStore::defaultPath()).constData(),
                                QFile::encodeName(path).constData()) == 0);
        } else {
            QVERIFY(QFile::remove(path + QStringLiteral("-shm")));
            QVERIFY(writeInAnotherProcess());
        }

        first.setFileCheckInterval(std::chrono::milliseconds(0));
        QCOMPARE(first.createKey(kKey, RegAccess::AllAccess, key), RegStatus::CantOpen);
        QVERIFY(first.errorText().contains(path));
        second.setFileCheckInterval(std::chrono::milliseconds(0));
        QCOMPARE(read(second, kWritten), kNewer);
        QCOMPARE(first.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(u"Mine", RegType::Sz, "mine"), RegStatus::Success);
        QVERIFY(indexLockedHere(path));
        QVERIFY(writeInAnotherProcess());
        RegistryStore fresh(path);
        QCOMPARE(read(fresh, kWritten), kNewer);
        QCOMPARE(read(fresh, QStringLiteral("Mine")), QByteArray("mine"));
    }

private:
    // The data of a value of kKey; empty when it cannot be read.
    static QByteArray read(RegistryStore& store, const QString& name)
    {
        RegKey key;
        RegValue value;
        if (store.openKey(kKey, RegAccess::Read, key) != RegStatus::Success ||
            key.readValue(name, 1000, value) != RegStatus::Success)
            return {};
        return value.data;
    }

    // True when this process holds a lock on the WAL index of the database at path, as every
    // user of the index does; another process that finds none takes the index for unused and
    // rebuilds it.
    static bool indexLockedHere(const QString& path)
    {
        struct stat index {
        };
        const QByteArray name = QFile::encodeName(path + QStringLiteral("-shm"));
        return ::stat(name.constData(), &index) == 0 &&
               FileLocks::current()
                   .holders(index.st_ino)
                   .contains(QCoreApplication::applicationPid());
    }

    // Runs sql in the sqlite3 shell and waits until it is done.
    static bool runInShell(ChildProcess& shell, const QByteArray& sql)
    {
        shell.write(sql + ";\nSELECT 'done';\n");
        QByteArray line;
        while (line != "done\n") {
            if (!shell.canReadLine() && !shell.waitForReadyRead(5000))
                return false;
            if (shell.canReadLine())
                line = shell.readLine();
        }
        return true;
    }

    // Writes kNewer as kWritten into the current user's hive (as the environment names it) from
    // another process.
    static bool writeInAnotherProcess()
    {
        return QProcess::execute(QStringLiteral(WINREG_WRITER),
                                 {QStringLiteral("1"), QString::number(kNewer.size() - 1)}) == 0;
    }
};

QTEST_GUILESS_MAIN(TestWinregReplaced)
#include "test_winreg_replaced.moc"
