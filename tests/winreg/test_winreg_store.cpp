/*
 * Tests the registry store against real SQLite files in a per-test environment, from the
 * byte-exact storage of values to locking, access rules and damaged files. Qt Test calls init()
 * before each test function and again for each data row; it builds the environment first and asks
 * for the default path second, because that path depends on the environment. A test then opens a
 * RegistryStore, takes RegKey handles from it and compares the RegStatus of each call. Where a
 * state cannot be produced or seen through the store itself, the test goes around it with raw
 * SQLite or POSIX calls on the same file. Slots ending in _data supply the rows that the slot of
 * the same name fetches.
 */
#include "HeldRegistryLock.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets these types travel through Qt's metatype system, which addColumn() and QFETCH use to store
// and return row values.
Q_DECLARE_METATYPE(RegType)
Q_DECLARE_METATYPE(RegStatus)
Q_DECLARE_METATYPE(RegistryStore::Mode)

namespace
{
// Three levels deep, so creating it also creates its parents; busyStore() relies on that when it
// opens Software\Vandrel without having created it by name.
const QString kKey = QStringLiteral("Software\\Vandrel\\Ravix");
}

class TestWinregStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every row too, so a row starts without the keys that an earlier row wrote.
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>();
        m_path = RegistryStore::defaultPath();
    }
    void cleanup() { m_environment.reset(); }

    void typesRoundTrip_data()
    {
        QTest::addColumn<RegType>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("REG_NONE empty") << RegType::None << QByteArray();
        // The lengths are spelled out because a QByteArray built from a bare literal stops at the
        // first NUL: "ab\0cd\0" would shrink from 6 bytes to 2. The 9 here is the eight characters
        // of the text plus its terminator.
        QTest::newRow("REG_SZ") << RegType::Sz << QByteArray("20 m FT8\0", 9);
        QTest::newRow("REG_SZ embedded NUL") << RegType::Sz << QByteArray("ab\0cd\0", 6);
        QTest::newRow("REG_EXPAND_SZ") << RegType::ExpandSz << QByteArray("%HOME%\\x\0", 9);
        QTest::newRow("REG_BINARY all bytes") << RegType::Binary << allBytes();
        // Little-endian bytes of 0x12345678. The store handles the data as plain bytes, so the
        // test compares bytes and not numbers.
        QTest::newRow("REG_DWORD") << RegType::Dword << QByteArray("\x78\x56\x34\x12", 4);
        QTest::newRow("REG_MULTI_SZ") << RegType::MultiSz << QByteArray("a\0bc\0\0", 6);
        QTest::newRow("REG_QWORD") << RegType::Qword << QByteArray("\1\2\3\4\5\6\7\x80", 8);
        // A type number cast straight into the enum: the store has to keep the number as given
        // instead of rejecting it or mapping it to a known type.
        QTest::newRow("unknown type") << RegType(0x1234) << QByteArray("\xff", 1);
        QTest::newRow("large") << RegType::Binary << QByteArray(300000, '\x5a');
    }

    // Every type keeps its bytes exactly, also across a new connection.
    void typesRoundTrip()
    {
        QFETCH(RegType, type);
        QFETCH(QByteArray, data);
        {
            // The block destroys the key and the writer before the reader opens, so what is read
            // back must have reached the file and cannot come from state kept in the first store.
            RegistryStore writer(m_path);
            RegKey key;
            QCOMPARE(writer.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
            QCOMPARE(key.setValue(u"Value", type, data), RegStatus::Success);
        }
        RegistryStore reader(m_path);
        RegKey key;
        QCOMPARE(reader.openKey(kKey, RegAccess::Read, key), RegStatus::Success);
        // Both start values are wrong for the empty REG_NONE row, which expects None and 0. A
        // query that reported Success without filling its outputs would fail there.
        RegType queriedType = RegType::Sz;
        quint32 size = 1;
        QCOMPARE(key.queryValue(u"Value", queriedType, size), RegStatus::Success);
        QCOMPARE(queriedType, type);
        QCOMPARE(qsizetype(size), data.size());
        RegValue value;
        // The size just queried serves as the buffer size, so each row also checks an exact fit,
        // down to a buffer of 0 bytes for the empty value.
        QCOMPARE(key.readValue(u"Value", size, value), RegStatus::Success);
        QCOMPARE(value.type, type);
        QCOMPARE(value.data, data);
    }

    void readWithBuffer_data()
    {
        QTest::addColumn<quint32>("bufferSize");
        QTest::addColumn<RegStatus>("status");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("larger buffer") << 100u << RegStatus::Success << QByteArray("text\0", 5);
        QTest::newRow("exact buffer") << 5u << RegStatus::Success << QByteArray("text\0", 5);
        // Four bytes would hold "text" without its NUL, yet the row expects empty data: a caller
        // never gets a truncated prefix.
        QTest::newRow("one byte short") << 4u << RegStatus::MoreData << QByteArray();
        QTest::newRow("no buffer") << 0u << RegStatus::MoreData << QByteArray();
    }

    // Data larger than the buffer is refused as a whole, with the type still reported.
    void readWithBuffer()
    {
        QFETCH(quint32, bufferSize);
        QFETCH(RegStatus, status);
        QFETCH(QByteArray, data);
        RegistryStore store(m_path);
        RegKey key;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(u"Left", RegType::Sz, QByteArray("text\0", 5)), RegStatus::Success);
        RegValue value;
        // The handle has AllAccess and the value exists, so the buffer size is the one thing that
        // decides between Success and MoreData.
        QCOMPARE(key.readValue(u"Left", bufferSize, value), status);
        QCOMPARE(value.type, RegType::Sz);
        QCOMPARE(value.data, data);
    }

    // Names of keys and values match in any case and keep the case they were created with.
    void namesIgnoreCase()
    {
        RegistryStore store(m_path);
        RegKey key;
        QCOMPARE(store.createKey(u"Software\\Vandrel", RegAccess::AllAccess, key),
                 RegStatus::Success);
        QCOMPARE(key.setValue(u"WindowState", RegType::Sz, "0"), RegStatus::Success);
        // Must find the value stored one line above and replace its data. If the two spellings
        // were separate values, the count checked below would be 3 and not 2.
        QCOMPARE(key.setValue(u"WINDOWSTATE", RegType::Sz, "2"), RegStatus::Success);
        RegKey same;
        // Opens the existing key through a second handle under another spelling. What this handle
        // writes is read through the first one further down, which shows that both refer to the
        // same key.
        QCOMPARE(store.createKey(u"SOFTWARE\\vandrel", RegAccess::AllAccess, same),
                 RegStatus::Success);
        QCOMPARE(same.setValue(u"Ä-Umlaut", RegType::Sz, "x"), RegStatus::Success);
        QList<RegValue> values;
        QCOMPARE(same.values(values), RegStatus::Success);
        QCOMPARE(values.size(), 2);
        // The first spelling stays although the later write used capitals; only the data moved on
        // from "0" to "2".
        QCOMPARE(values[0].name, QStringLiteral("WindowState"));
        QCOMPARE(values[0].data, QByteArray("2"));
        RegValue umlaut;
        // Needs case folding beyond ASCII. SQLite's built-in NOCASE collation folds only A to Z,
        // so relying on it alone would not match ä with Ä.
        QCOMPARE(key.readValue(u"ä-UMLAUT", 10, umlaut), RegStatus::Success);
        QCOMPARE(umlaut.name, QStringLiteral("Ä-Umlaut"));
        RegKey root;
        QStringList names;
        // An empty path opens the root of the hive, whose subkeys are the top-level names.
        QCOMPARE(store.openKey(u"", RegAccess::Read, root), RegStatus::Success);
        QCOMPARE(root.subkeyNames(names), RegStatus::Success);
        // One name, in the case of the first createKey(): the later SOFTWARE neither added a
        // second key nor renamed the first.
        QCOMPARE(names, QStringList{QStringLiteral("Software")});
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<RegStatus>("status");
        QTest::newRow("plain") << "Software\\VB" << RegStatus::Success;
        QTest::newRow("leading backslash") << "\\Software\\VB" << RegStatus::Success;
        // One backslash at each end is dropped and the case is ignored, so this names the key that
        // paths() creates as Software\VB.
        QTest::newRow("both backslashes") << "\\software\\vb\\" << RegStatus::Success;
        QTest::newRow("missing") << "Software\\VB\\Nothing" << RegStatus::FileNotFound;
        // Only the outer backslashes are forgiven. Two in the middle enclose an empty name, which
        // is a malformed path and not a missing key, hence the different status.
        QTest::newRow("empty segment") << "Software\\\\VB" << RegStatus::InvalidParameter;
        QTest::newRow("name too long") << QString(256, u'k') << RegStatus::InvalidParameter;
        // Quotes and SQL text are ordinary characters of a key name. The lookup must simply find
        // no such key, without a database error.
        QTest::newRow("quote in name")
            << "Software\\x'); DROP TABLE regkeys; --" << RegStatus::FileNotFound;
    }

    // The macro key path with its leading and trailing backslash names the same key.
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(RegStatus, status);
        RegistryStore store(m_path);
        RegKey key;
        QCOMPARE(store.createKey(u"Software\\VB", RegAccess::AllAccess, key), RegStatus::Success);
        RegKey opened;
        QCOMPARE(store.openKey(path, RegAccess::Read, opened), status);
        // A failed open must leave the handle closed, so callers can test isOpen() instead of
        // keeping the status.
        QCOMPARE(opened.isOpen(), status == RegStatus::Success);
    }

    // Several values in one transaction: all of them, or after a failure halfway none.
    void setValuesAllOrNone()
    {
        RegistryStore store(m_path);
        RegKey key;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        const QList<RegValue> pair{
            {QStringLiteral("Name"), RegType::Sz, QByteArray("a\0", 2)},
            {QStringLiteral("Steps"), RegType::MultiSz, QByteArray("F 1\0\0", 5)}};
        QCOMPARE(key.setValues(pair), RegStatus::Success);
        QList<RegValue> stored;
        QCOMPARE(key.values(stored), RegStatus::Success);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[1].type, RegType::MultiSz);
        QCOMPARE(stored[1].data, pair[1].data);

        // The database refuses the second value of a batch: the first is not written either.
        sqlite3* raw = nullptr;
        // A trigger is stored in the database file, so one created over this separate connection
        // also fires for the inserts of the store under test. It depends on the table regvalues
        // and its column name; renaming either one breaks this setup.
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &raw), SQLITE_OK);
        // RAISE(ABORT) undoes just the failing statement and leaves the transaction open with its
        // earlier changes. The first value of the batch therefore disappears only if the store
        // itself rolls back, which is what this test is after.
        QCOMPARE(sqlite3_exec(raw,
                              "CREATE TRIGGER refuse BEFORE INSERT ON regvalues "
                              "WHEN NEW.name = 'Refused' BEGIN SELECT RAISE(ABORT, 'no'); END",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(raw);
        // The order matters: Name is written before Refused fails, so there is something to undo.
        // With the two swapped, the test would pass even without a transaction.
        QCOMPARE(key.setValues({{QStringLiteral("Name"), RegType::Sz, QByteArray("b\0", 2)},
                                {QStringLiteral("Refused"), RegType::Sz, QByteArray()}}),
                 RegStatus::CantWrite);
        RegValue name;
        QCOMPARE(key.readValue(u"Name", 10, name), RegStatus::Success);
        // Still the bytes from the first batch, not the "b" that the refused batch had already
        // written.
        QCOMPARE(name.data, QByteArray("a\0", 2));

        RegKey readOnlyKey;
        // The store is writable here; the refusal comes from the access the handle was opened
        // with, before the trigger could play a part.
        QCOMPARE(store.openKey(kKey, RegAccess::Read, readOnlyKey), RegStatus::Success);
        QCOMPARE(readOnlyKey.setValues(pair), RegStatus::AccessDenied);
    }

    // Write access is refused by a key opened for reading and by a read-only store.
    void accessRules()
    {
        RegistryStore store(m_path);
        RegKey writable;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, writable), RegStatus::Success);
        QCOMPARE(writable.setValue(u"Left", RegType::Sz, "10"), RegStatus::Success);
        RegKey readOnlyKey;
        QCOMPARE(store.openKey(kKey, RegAccess::Read, readOnlyKey), RegStatus::Success);
        QCOMPARE(readOnlyKey.setValue(u"Left", RegType::Sz, "11"), RegStatus::AccessDenied);
        QCOMPARE(readOnlyKey.deleteValue(u"Left"), RegStatus::AccessDenied);
        RegKey child;
        // Asking for mere read access to the child does not help, because creating a subkey
        // changes the parent.
        QCOMPARE(readOnlyKey.createSubkey(u"Child", RegAccess::Read, child),
                 RegStatus::AccessDenied);

        // A second store on the same file while the first is still open. From here on the mode of
        // the store refuses the writes, whatever access is asked for.
        RegistryStore readOnly(m_path, RegistryStore::Mode::ReadOnly);
        RegKey key;
        // Refused already at the open, although the key exists, so no handle with write access
        // comes out of a read-only store.
        QCOMPARE(readOnly.openKey(kKey, RegAccess::AllAccess, key), RegStatus::AccessDenied);
        QCOMPARE(readOnly.createKey(u"Software\\New", RegAccess::Read, key),
                 RegStatus::AccessDenied);
        QCOMPARE(readOnly.deleteKey(kKey), RegStatus::AccessDenied);
        // Reuses the handle variable after two failed calls: a refused open or create does not
        // spoil it for the next one.
        QCOMPARE(readOnly.openKey(kKey, RegAccess::Read, key), RegStatus::Success);
        RegValue value;
        QCOMPARE(key.readValue(u"Left", 10, value), RegStatus::Success);
        // The "10" of the first write shows that neither the refused "11" nor the refused
        // deletions had an effect.
        QCOMPARE(value.data, QByteArray("10"));
    }

    // While another program holds the write lock, existing keys open (also through the create
    // path, and for all access) and read at once; a write gives up after the lock wait and
    // names the busy file.
    void busyStore()
    {
        RegistryStore store(m_path);
        RegKey key;
        // Key and value are written before the lock is taken, since afterwards this store can no
        // longer write.
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(u"Left", RegType::Sz, "10"), RegStatus::Success);
        // Shortens the wait for the two writes that are expected to fail, and determines the "0.1
        // s" in the error text: 100 ms is printed as seconds.
        store.setLockWait(std::chrono::milliseconds(100));
        const HeldRegistryLock lock(m_path);
        // Without the lock the writes below would succeed and the failure would point at the store
        // instead of the setup.
        QVERIFY(lock.isHeld());
        RegKey opened;
        QCOMPARE(store.openKey(kKey, RegAccess::AllAccess, opened), RegStatus::Success);
        // createKey() has to look for the key before it starts a write. If it took the write lock
        // first, this call and the next would run into the lock wait and fail, even though there
        // is nothing to create.
        QCOMPARE(store.createKey(u"SOFTWARE\\Vandrel", RegAccess::AllAccess, opened),
                 RegStatus::Success);
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, opened), RegStatus::Success);
        RegValue value;
        QCOMPARE(opened.readValue(u"Left", 10, value), RegStatus::Success);
        // The handle was granted for all access while the file was busy; contention shows up only
        // at the write, as CantWrite and not as AccessDenied.
        QCOMPARE(opened.setValue(u"Left", RegType::Sz, "11"), RegStatus::CantWrite);
        QCOMPARE(store.errorText(),
                 QStringLiteral("The configuration registry database could not be written. %1: "
                                "busy, another program kept it locked for 0.1 s")
                     .arg(m_path));
        // Unlike the two creates above, this key does not exist, so a write is unavoidable and
        // fails.
        QCOMPARE(store.createKey(u"Software\\New", RegAccess::AllAccess, opened),
                 RegStatus::CantWrite);
    }

    // A database this user may not write is opened read-only by itself.
    void readOnlyWhenNotWritable()
    {
        // Root may write to files regardless of their mode bits, so the store would open
        // read-write and the expected AccessDenied would not occur.
        if (::geteuid() == 0)
            QSKIP("file permissions do not stop root");
        {
            // The store is closed again before the permissions change, because they are checked
            // when a file is opened: a descriptor that is already open stays writable.
            RegistryStore store(m_path);
            RegKey key;
            QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        }
        QFile::setPermissions(m_path, QFile::ReadOwner);
        RegistryStore store(m_path);
        RegKey key;
        // The same status as from a store opened with Mode::ReadOnly: the file opens, and only the
        // request for write access is turned down.
        QCOMPARE(store.openKey(kKey, RegAccess::AllAccess, key), RegStatus::AccessDenied);
        QCOMPARE(store.openKey(kKey, RegAccess::Read, key), RegStatus::Success);
    }

    // Deleting a key takes its subtree; a handle still open on it reports the deletion.
    void deleteKeyRemovesSubtree()
    {
        RegistryStore store(m_path);
        RegKey deep;
        // Creates A and A\B on the way, so the deletion below has a subtree of three keys to
        // remove.
        QCOMPARE(store.createKey(u"A\\B\\C", RegAccess::AllAccess, deep), RegStatus::Success);
        QCOMPARE(deep.setValue(u"v", RegType::Sz, "x"), RegStatus::Success);
        RegKey sibling;
        // Shares its first letter with A without lying below it. A deletion that matched paths by
        // the bare prefix "A" would take this key along.
        QCOMPARE(store.createKey(u"A2", RegAccess::AllAccess, sibling), RegStatus::Success);
        QCOMPARE(store.deleteKey(u"a"), RegStatus::Success);
        RegKey gone;
        QCOMPARE(store.openKey(u"A\\B\\C", RegAccess::Read, gone), RegStatus::FileNotFound);
        QCOMPARE(store.openKey(u"A2", RegAccess::Read, gone), RegStatus::Success);
        RegType type = RegType::None;
        quint32 size = 0;
        // The handle was opened before the deletion and is still open, so it reports KeyDeleted
        // and not FileNotFound, which would suggest that only the value is missing. The write
        // below must not bring the key back.
        QCOMPARE(deep.queryValue(u"v", type, size), RegStatus::KeyDeleted);
        QCOMPARE(deep.setValue(u"v", RegType::Sz, "y"), RegStatus::KeyDeleted);
        QCOMPARE(store.deleteKey(u"A"), RegStatus::FileNotFound);
        // A lone backslash is stripped to the empty path and so means the root, which cannot be
        // deleted.
        QCOMPARE(store.deleteKey(u"\\"), RegStatus::AccessDenied);
        deep.close();
        // A closed handle and one that was never opened behave alike: InvalidHandle takes the
        // place of KeyDeleted once the handle no longer refers to a key.
        QCOMPARE(deep.queryValue(u"v", type, size), RegStatus::InvalidHandle);
        QCOMPARE(RegKey().setValue(u"v", RegType::Sz, "y"), RegStatus::InvalidHandle);
    }

    void badDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("otherSqlite");
        QTest::newRow("garbage") << QByteArray(8192, '\x17') << false;
        // The 16 bytes that every SQLite 3 file starts with and nothing more, while the full
        // header is 100 bytes long. A check of the signature alone would accept this file.
        QTest::newRow("truncated header") << QByteArray("SQLite format 3\0", 16) << false;
        // The content column is unused in this row; badDatabase() lets SQLite write the file
        // instead.
        QTest::newRow("another SQLite database") << QByteArray() << true;
    }

    // A file that is not a registry gives BadDb with the file named, and stays untouched.
    void badDatabase()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, otherSqlite);
        // Neither SQLite nor QFile creates missing parent folders, so the folder has to exist
        // before the file is written. mkpath() also succeeds when it is already there.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (otherSqlite) {
            sqlite3* other = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
            // The table makes SQLite write a valid database; merely opening one would leave the
            // file empty, which is a different case from a database that belongs to something
            // else.
            QCOMPARE(sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(other);
        } else {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Taken after the block above has closed the file, so buffered content is on disk. The
        // comparison at the end covers the open as well as the create, which must not add its own
        // tables to a foreign database.
        const QByteArray before = readAll(m_path);
        RegistryStore store(m_path);
        RegKey key;
        QCOMPARE(store.openKey(kKey, RegAccess::Read, key), RegStatus::BadDb);
        QVERIFY(store.errorText().contains(m_path));
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::BadDb);
        QVERIFY(!key.isOpen());
        QCOMPARE(readAll(m_path), before);
    }

    void notAFile_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<RegistryStore::Mode>("mode");
        QTest::newRow("FIFO, read-only") << true << RegistryStore::Mode::ReadOnly;
        QTest::newRow("FIFO") << true << RegistryStore::Mode::Automatic;
        QTest::newRow("folder, read-only") << false << RegistryStore::Mode::ReadOnly;
    }

    // Something else at the path gives CantOpen at once, with the file named: opening a FIFO
    // to read would wait for a writer without end.
    void notAFile()
    {
        QFETCH(bool, fifo);
        QFETCH(RegistryStore::Mode, mode);
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        const QByteArray name = QFile::encodeName(m_path);
        // The row's flag picks what is put at the path; only the chosen call runs. mkfifo()
        // reports success as 0, mkdir() as true.
        QVERIFY(fifo ? ::mkfifo(name.constData(), 0600) == 0 : QDir().mkdir(m_path));
        RegistryStore store(m_path, mode);
        RegKey key;
        QCOMPARE(store.openKey(kKey, RegAccess::Read, key), RegStatus::CantOpen);
        QVERIFY(store.errorText().contains(m_path));
    }

    void indexHeldWhileOpen_data()
    {
        QTest::addColumn<RegistryStore::Mode>("mode");
        QTest::newRow("read-write") << RegistryStore::Mode::Automatic;
        QTest::newRow("read-only") << RegistryStore::Mode::ReadOnly;
    }

    // While a store is open and has read, other processes see SQLite's read lock on the WAL
    // index, so that none of them takes itself for the only user and rebuilds the index under
    // this process's mapping of it.
    void indexHeldWhileOpen()
    {
        QFETCH(RegistryStore::Mode, mode);
        {
            // The database has to exist before the store under test opens it, since a read-only
            // store cannot create the key. Closing the writer leaves that store as the only one
            // whose lock can be seen.
            RegistryStore writer(m_path);
            RegKey key;
            QCOMPARE(writer.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        }
        RegistryStore store(m_path, mode);
        RegKey key;
        QCOMPARE(store.openKey(kKey, RegAccess::Read, key), RegStatus::Success);
        RegValue value;
        // A missing value still takes a lookup in the database, so no data is needed here. The
        // lock is checked after two finished reads, so it has to outlast a single read.
        QCOMPARE(key.readValue(u"Missing", 10, value), RegStatus::FileNotFound);
        QCOMPARE(key.readValue(u"Missing", 10, value), RegStatus::FileNotFound);
        QCOMPARE(lockSeenByAnotherProcess(m_path + QStringLiteral("-shm"), kIndexInUseByte),
                 F_RDLCK);
    }

    // The hive is private to its user.
    void privateFileModes()
    {
        RegistryStore store(m_path);
        RegKey key;
        QCOMPARE(store.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        // mode() gives 0 for a path it cannot examine, so a missing file fails here as well.
        QCOMPARE(mode(m_path), 0600u);
        QCOMPARE(mode(QFileInfo(m_path).absolutePath()), 0700u);
    }

    // The current user's store lives under XDG_CONFIG_HOME and follows a change of it.
    void currentUserFollowsConfigHome()
    {
        QCOMPARE(RegistryStore::currentUser().path(),
                 m_environment->configDir() + QStringLiteral("/vandrel/registry.sqlite"));
        RegKey key;
        QCOMPARE(RegistryStore::currentUser().createKey(kKey, RegAccess::AllAccess, key),
                 RegStatus::Success);
        // A new environment means a new configuration folder. currentUser() has to notice that on
        // its next call, and the key created above is then not found because the hive is a
        // different one.
        m_environment = std::make_unique<TestEnvironment>();
        // The handle passed in is still open on the hive of the previous environment, so the store
        // moves on while an old handle is alive.
        QCOMPARE(RegistryStore::currentUser().openKey(kKey, RegAccess::Read, key),
                 RegStatus::FileNotFound);
    }

private:
    // Includes NUL and the values above 127, which would be damaged if binary data passed through
    // a C string or a text conversion.
    static QByteArray allBytes()
    {
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        return bytes;
    }

    static unsigned mode(const QString& path)
    {
        struct stat status {
        };
        // The mask drops the file type bits that st_mode also carries, leaving only the
        // permissions to compare.
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777
                                                                         : 0;
    }

    // The byte of the WAL index on which every user of the index holds a read lock.
    static constexpr off_t kIndexInUseByte = 128;

    // The kind of lock that another process finds held on one byte of the file at path: F_RDLCK,
    // F_WRLCK or F_UNLCK (-1 when it could not look).
    static int lockSeenByAnotherProcess(const QString& path, off_t byte)
    {
        // Encoded before the fork, because the conversion allocates memory and the child may not
        // do that. The file is opened in the child for another reason: POSIX drops a process's
        // record locks on a file when it closes any descriptor of it, so doing this in the parent
        // would release the lock being tested.
        const QByteArray name = QFile::encodeName(path);
        // A second process is needed since F_GETLK does not report locks held by the calling
        // process; asked from here, the byte would look free.
        const pid_t child = ::fork();
        if (child == 0) {
            // Only async-signal-safe calls here; the child's descriptor takes no lock.
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            struct flock probe {
            };
            // Asks whether a write lock could be placed, because that conflicts with read and
            // write locks alike; a read probe would overlook a read lock. F_GETLK places nothing:
            // it overwrites l_type with the type of the conflicting lock, or with F_UNLCK if there
            // is none.
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            probe.l_start = byte;
            probe.l_len = 1;
            // The answer travels back as the exit code, with 100 set aside for a failed open or
            // query. _exit() skips the exit handlers and stream buffers that the child inherited
            // from the test process.
            const bool looked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0;
            ::_exit(looked ? probe.l_type : 100);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) == 100)
            return -1;
        return WEXITSTATUS(status);
    }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TestEnvironment> m_environment;
    // Taken once in init(). A test that replaces the environment must not go on using it for the
    // new hive.
    QString m_path;
};

// Needs no display: the guiless main creates a QCoreApplication. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWinregStore)
#include "test_winreg_store.moc"
