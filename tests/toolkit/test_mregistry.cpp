/*
 * Tests how a registry reader turns a stored value into text, or into an error, against a registry
 * file in a temporary environment. Each test makes its TestEnvironment first, because the store's
 * path depends on the variables it sets; then the store is seeded, where needed damaged or locked,
 * and read through TmRegistry. A read ends in one of three ways: a text, an empty text where
 * nothing can be had, or an Exception for a wrong type or a failed data read.
 */
#include "Exception.h"
#include "HeldRegistryLock.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"
#include "mRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <optional>

namespace
{
// The key as the macro buttons' reader holds it: leading and trailing backslash included.
const QString kKey =
    QStringLiteral("\\software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences\\");
const QString kName = QStringLiteral("SequenceName_3");

// A reader that plays the other writer between its size query and its data read.
class GrowingRegistry : public TmRegistry
{
public:
    explicit GrowingRegistry(RegistryStore& writer) : m_writer(writer) {}

protected:
    // Called after the value's size is known and before its data is fetched, the gap in which
    // another program could write.
    void sizeQueried(const QString& name) const override
    {
        RegKey key;
        QCOMPARE(m_writer.openKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        // Fourteen bytes replace the nine of the seeded name, so the size just queried is too
        // small for the data.
        QCOMPARE(key.setValue(name, RegType::Sz, QByteArray("a longer name\0", 14)),
                 RegStatus::Success);
    }

private:
    RegistryStore& m_writer;
};
} // namespace

class TestMRegistry : public QObject
{
    Q_OBJECT

public:
    // The state of the store at the read: usable, opened read-only by the reader, overwritten with
    // rubbish, or usable while its lock is held elsewhere.
    enum class Store { Writable, ReadOnly, Corrupt, Locked };
    Q_ENUM(Store)

private slots:
    void readString_data()
    {
        QTest::addColumn<bool>("keyExists");
        QTest::addColumn<int>("type"); // -1: no value
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Store>("store");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");

        // The length is given so that the ending NUL becomes part of the data.
        const QByteArray name("Band 20m\0", 9);
        QTest::newRow("missing key")
            << false << -1 << QByteArray() << Store::Writable << false << ""
            << "";
        QTest::newRow("missing value")
            << true << -1 << QByteArray() << Store::Writable << false << ""
            << "";
        QTest::newRow("REG_SZ") << true << 1 << name << Store::Writable << false << "Band 20m"
                                << "";
        QTest::newRow("REG_SZ without NUL")
            << true << 1 << QByteArray("ab") << Store::Writable << false << "ab"
            << "";
        QTest::newRow("REG_SZ size 0")
            << true << 1 << QByteArray() << Store::Writable << false << ""
            << "";
        // With no data the type does not matter: even a number type reads as empty text, not as an
        // error.
        QTest::newRow("REG_DWORD size 0")
            << true << 4 << QByteArray() << Store::Writable << false << ""
            << "";
        QTest::newRow("REG_BINARY size 0")
            << true << 3 << QByteArray() << Store::Writable << false << ""
            << "";
        // The variable name comes back as stored; nothing is expanded.
        QTest::newRow("REG_EXPAND_SZ literal") << true << 2 << QByteArray("%USERPROFILE%\\x\0", 16)
                                               << Store::Writable << false << "%USERPROFILE%\\x"
                                               << "";
        // The text ends at the first NUL, so the stored DX is dropped.
        QTest::newRow("embedded NUL")
            << true << 1 << QByteArray("CQ\0DX\0", 6) << Store::Writable << false << "CQ"
            << "";
        // In Windows-1252 the byte 0x80 is the euro sign; in Latin-1 it would be a control
        // character.
        QTest::newRow("ANSI bytes") << true << 1 << QByteArray("\x80 \xe9\0", 4) << Store::Writable
                                    << false << u8"€ é" << "";
        // A value that has data of a non-text type raises an error naming the value.
        QTest::newRow("REG_DWORD")
            << true << 4 << QByteArray("\1\0\0\0", 4) << Store::Writable << false << ""
            << "Invalid data type for 'SequenceName_3'";
        QTest::newRow("REG_BINARY")
            << true << 3 << QByteArray("\xff", 1) << Store::Writable << false << ""
            << "Invalid data type for 'SequenceName_3'";
        QTest::newRow("REG_MULTI_SZ")
            << true << 7 << QByteArray("a\0\0", 3) << Store::Writable << false << ""
            << "Invalid data type for 'SequenceName_3'";
        QTest::newRow("grew between the queries")
            << true << 1 << name << Store::Writable << true << ""
            << "Failed to get data for 'SequenceName_3'";
        // A store that refuses access or is corrupt gives an empty text without an exception, the
        // same as a missing value.
        QTest::newRow("access refused") << true << 1 << name << Store::ReadOnly << false << ""
                                        << "";
        QTest::newRow("corrupt store") << true << 1 << name << Store::Corrupt << false << ""
                                       << "";
        // Reading goes through while the lock is held.
        QTest::newRow("another writer holds the lock")
            << true << 1 << name << Store::Locked << false << "Band 20m"
            << "";
    }

    void readString()
    {
        QFETCH(bool, keyExists);
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(Store, store);
        QFETCH(bool, grows);
        QFETCH(QString, text);
        QFETCH(QString, error);

        // Declared first so that it ends last, after the stores that use its folders.
        const TestEnvironment environment;
        // Seeding needs a working store, so it comes before the damage and the lock.
        seed(keyExists, type, data);
        if (store == Store::Corrupt)
            corrupt(RegistryStore::defaultPath());
        const std::optional<HeldRegistryLock> lock =
            store == Store::Locked
                ? std::make_optional<HeldRegistryLock>(RegistryStore::defaultPath())
                : std::nullopt;
        RegistryStore writer(RegistryStore::defaultPath());
        RegistryStore reading(writer.path(), store == Store::ReadOnly
                                                 ? RegistryStore::Mode::ReadOnly
                                                 : RegistryStore::Mode::Automatic);

        GrowingRegistry growing(writer);
        TmRegistry plain;
        // Both readers are driven through the base class; they differ only in the sizeQueried()
        // hook.
        TmRegistry& registry = grows ? growing : plain;
        registry.setKey(kKey);
        registry.setStore(&reading);
        std::optional<QString> result;
        QString message;
        try {
            result = registry.ReadString(kName);
        } catch (const Exception& e) {
            message = e.message();
        }
        QCOMPARE(message, error);
        QCOMPARE(result.value_or(QString()), text);
        // A result exists exactly when no error was raised, which tells an empty text from a
        // failed read.
        QCOMPARE(result.has_value(), error.isEmpty());
    }

    // The reader of the current user's hive finds values in any case and never creates the key.
    void currentUserAndNeverCreates()
    {
        const TestEnvironment environment;
        TmRegistry registry;
        registry.setKey(kKey);
        // Even with creation allowed, a read must leave the missing key missing; the FileNotFound
        // below proves it.
        registry.setCanCreate(true);
        QCOMPARE(registry.ReadString(kName), QString());
        RegKey key;
        QCOMPARE(RegistryStore::currentUser().openKey(kKey, RegAccess::Read, key),
                 RegStatus::FileNotFound);
        QCOMPARE(RegistryStore::currentUser().createKey(kKey, RegAccess::AllAccess, key),
                 RegStatus::Success);
        QCOMPARE(key.setValue(kName, RegType::Sz, QByteArray("Split\0", 6)), RegStatus::Success);
        QCOMPARE(registry.ReadString(QStringLiteral("sequencename_3")), QStringLiteral("Split"));
    }

    void unusableStoreIsReportedOnce_data()
    {
        QTest::addColumn<Store>("store");
        QTest::addColumn<QString>("problem");
        QTest::newRow("corrupt") << Store::Corrupt
                                 << "The configuration registry database is corrupt. %1: ";
        QTest::newRow("read-only") << Store::ReadOnly << "Access is denied. %1: opened read-only";
    }
    // A store that cannot serve the reads is reported once with the file, not at every pass.
    void unusableStoreIsReportedOnce()
    {
        QFETCH(Store, store);
        QFETCH(QString, problem);
        const TestEnvironment environment;
        seed(true, 1, QByteArray("x\0", 2));
        if (store == Store::Corrupt)
            corrupt(RegistryStore::defaultPath());
        RegistryStore reading(RegistryStore::defaultPath(), store == Store::ReadOnly
                                                                ? RegistryStore::Mode::ReadOnly
                                                                : RegistryStore::Mode::Automatic);
        TmRegistry registry;
        registry.setKey(kKey);
        registry.setStore(&reading);
        const QString expected = QStringLiteral("The registry cannot be read, so its texts stay "
                                                "empty: ") +
                                 problem.arg(RegistryStore::defaultPath());
        // Anchored at the start only, so whatever follows the expected text is accepted. Escaping
        // keeps the dots of the text and the path literal.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(expected)));
        QCOMPARE(registry.ReadString(kName), QString());
        // From here any non-empty warning fails the test, so the second read has to be silent.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QCOMPARE(registry.ReadString(kName), QString());
    }

private:
    // A type of -1 leaves the key without a value. Any other type needs keyExists, since
    // setValue() works on the key that createKey() opened.
    static void seed(bool keyExists, int type, const QByteArray& data)
    {
        RegistryStore writer(RegistryStore::defaultPath());
        RegKey key;
        if (keyExists)
            QCOMPARE(writer.createKey(kKey, RegAccess::AllAccess, key), RegStatus::Success);
        if (type >= 0)
            QCOMPARE(key.setValue(kName, RegType(type), data), RegStatus::Success);
    }

    static void corrupt(const QString& path)
    {
        QFile file(path);
        // Truncating removes the seeded content, so nothing of the database is left to read.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, '\x42'));
    }
};

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestMRegistry)
#include "test_mregistry.moc"
