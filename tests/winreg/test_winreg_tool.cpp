/*
 * Runs the command line tool vandrel-reg as a child process and checks its exit code, its output
 * and what it leaves in the hive. The test process and the tool share one hive, because the
 * environment made in init() sets XDG_CONFIG_HOME for both; it must therefore exist before any
 * command runs. Tests prepare data either with the tool or directly through RegistryStore, let
 * reg() run a command to its end, and compare the output or a textual dump() of the keys.
 */
#include "AnsiCodec.h"
#include "ChildProcess.h"
#include "HeldRegistryLock.h"
#include "RegistryStore.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>

namespace
{
struct Result {
    // Stays -1 if the tool does not start, crashes or exceeds the time limit. No test expects that
    // value, so such a run fails at the exit code check.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs vandrel-reg on the test's hive (the environment points XDG_CONFIG_HOME at it).
Result reg(const QStringList& arguments)
{
    ChildProcess process;
    process.start(QStringLiteral(VANDREL_REG), arguments);
    process.closeWriteChannel(); // every question is answered No
    Result result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Returns void because QVERIFY leaves the function with a plain return. On failure that ends this
// helper and marks the test as failed, while the caller carries on.
void writeFile(const QString& path, const QByteArray& content)
{
    // Closed at the end of the function, so the content is on disk before the tool is started on
    // the file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Every key below path with its values, as "key|name|type|hex data" lines.
QStringList dump(RegistryStore& store, const QString& path)
{
    // A key that cannot be opened gives an empty list. So does a key without values and subkeys,
    // since the starting key gets no line of its own.
    RegKey key;
    if (store.openKey(path, RegAccess::Read, key) != RegStatus::Success)
        return {};
    QList<RegValue> values;
    QStringList subkeys;
    key.values(values);
    key.subkeyNames(subkeys);
    QStringList lines;
    // For example, value x of type REG_SZ with the single byte 'x' in key A becomes "A|x|1|78".
    for (const RegValue& value : values)
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(path, value.name)
                     .arg(quint32(value.type))
                     .arg(QString::fromLatin1(value.data.toHex()));
    // Each subkey gives a line with its path, then its own dump, so empty subkeys show up too.
    // Nothing is sorted here: comparing two dumps also compares the order in which the store lists
    // names.
    for (const QString& name : subkeys)
        lines << path + u'\\' + name << dump(store, path + u'\\' + name);
    return lines;
}
} // namespace

class TestWinregTool : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_environment = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_environment.reset(); }

    // Another program's long write is waited out, longer than a GUI call would wait.
    void waitsForABusyDatabase()
    {
        // Creates the database and the key first, so the command below has a file to wait for and
        // one value to write.
        QCOMPARE(reg({"add", "HKCU\\Software\\T", "/f"}).exitCode, 0);
        HeldRegistryLock lock(RegistryStore::defaultPath());
        QVERIFY(lock.isHeld());
        // Started by hand because reg() returns only after the tool has finished, while here the
        // lock has to be released in between.
        ChildProcess process;
        process.start(QStringLiteral(VANDREL_REG),
                      {"add", "HKCU\\Software\\T", "/v", "Name", "/d", "x", "/f"});
        // Without this check, a tool that failed to start would also make the next line see an
        // unfinished process.
        QVERIFY(process.waitForStarted());
        // Still running after 6 seconds is the expected result: the tool must neither give up nor
        // write while the lock is held.
        QVERIFY(!process.waitForFinished(6000));
        lock.release();
        QVERIFY(process.waitForFinished(30000));
        // Having waited is not an error, so nothing may be printed about it.
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
    }

    void commands_data()
    {
        QTest::addColumn<QList<QStringList>>("setup");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // expected in stdout, or in stderr on failure

        const QString key = QStringLiteral("HKCU\\Software\\T");
        // Puts "add" and the key in front of the given arguments, so a row shows only what is
        // special about it.
        const auto add = [&](const QStringList& more) { return QStringList{"add", key} + more; };
        // Spells out the hive name and uses other cases for key and value than the add commands,
        // so the rows using it also check that HKCU is the short form and that case is ignored.
        const QStringList queryName{"query", "HKEY_CURRENT_USER\\software\\t", "/v", "name"};
        QTest::newRow("REG_SZ, any case") << QList<QStringList>{add({"/v", "Name", "/d", "CQ DX"})}
                                          << queryName << 0 << "    Name    REG_SZ    CQ DX";
        // The C++ escape leaves a backslash and a zero as two characters. The tool turns them into
        // a NUL byte when it stores the value, and back into the same two characters when it
        // prints it.
        QTest::newRow("embedded NUL") << QList<QStringList>{add({"/v", "Name", "/d", "ab\\0cd"})}
                                      << queryName << 0 << "    Name    REG_SZ    ab\\0cd";
        QTest::newRow("REG_EXPAND_SZ")
            << QList<QStringList>{add({"/v", "Name", "/t", "REG_EXPAND_SZ", "/d", "%HOME%\\\\x"})}
            << queryName << 0 << "REG_EXPAND_SZ    %HOME%\\x";
        QTest::newRow("REG_MULTI_SZ")
            << QList<QStringList>{add({"/v", "Name", "/t", "REG_MULTI_SZ", "/d", "a\\0b"})}
            << queryName << 0 << "REG_MULTI_SZ    a\\0b";
        // Type names are accepted in any case, and numbers in hex or, as in the next row, in
        // decimal. The output is lower-case hex in both cases.
        QTest::newRow("REG_DWORD hex")
            << QList<QStringList>{add({"/v", "Name", "/t", "reg_dword", "/d", "0x1F"})} << queryName
            << 0 << "REG_DWORD    0x1f";
        QTest::newRow("REG_QWORD largest")
            << QList<QStringList>{add(
                   {"/v", "Name", "/t", "REG_QWORD", "/d", "18446744073709551615"})}
            << queryName << 0 << "REG_QWORD    0xffffffffffffffff";
        QTest::newRow("REG_BINARY")
            << QList<QStringList>{add({"/v", "Name", "/t", "REG_BINARY", "/d", "00ff"})}
            << queryName << 0 << "REG_BINARY    00FF";
        QTest::newRow("default value")
            << QList<QStringList>{add({"/ve", "/d", "x"})} << QStringList{"query", key, "/ve"} << 0
            << "    (Default)    REG_SZ    x";
        QTest::newRow("REG_DWORD too large")
            << QList<QStringList>{} << add({"/v", "N", "/t", "REG_DWORD", "/d", "4294967296"}) << 1
            << "is not valid for REG_DWORD";
        // Three digits cannot be split into whole bytes, so the data is refused instead of padded.
        QTest::newRow("odd hex") << QList<QStringList>{}
                                 << add({"/v", "N", "/t", "REG_BINARY", "/d", "abc"}) << 1
                                 << "is not valid for REG_BINARY";
        QTest::newRow("unknown type")
            << QList<QStringList>{} << add({"/v", "N", "/t", "REG_X"}) << 1 << "Unknown type REG_X";
        QTest::newRow("other hive")
            << QList<QStringList>{} << QStringList{"query", "HKLM\\Software"} << 1
            << "Invalid key name";
        QTest::newRow("missing key")
            << QList<QStringList>{} << QStringList{"query", key} << 1 << "unable to find";
        QTest::newRow("subkeys listed")
            << QList<QStringList>{QStringList{"add", key + "\\Sub"}} << QStringList{"query", key}
            << 0 << "HKEY_CURRENT_USER\\Software\\T\\Sub";
        // The setup needs no /f because the value is new. The second add asks before overwriting,
        // and reg() has closed the input, which counts as No; the tool then reports the refusal as
        // a failure.
        QTest::newRow("overwrite needs /f") << QList<QStringList>{add({"/v", "Name", "/d", "1"})}
                                            << add({"/v", "Name", "/d", "2"}) << 1 << "canceled";
        QTest::newRow("overwrite with /f")
            << QList<QStringList>{add({"/v", "Name", "/d", "1"}),
                                  add({"/v", "Name", "/d", "2", "/f"})}
            << queryName << 0 << "REG_SZ    2";
        QTest::newRow("delete value")
            << QList<QStringList>{add({"/v", "Name", "/d", "1"}),
                                  QStringList{"delete", key, "/v", "NAME", "/f"}}
            << queryName << 1 << "unable to find";
        // Adding only the subkey also creates its parent, so the delete has a key with a subtree
        // to remove.
        QTest::newRow("delete key") << QList<QStringList>{QStringList{"add", key + "\\Sub"},
                                                          QStringList{"delete", key, "/f"}}
                                    << QStringList{"query", key} << 1 << "unable to find";
        QTest::newRow("unknown command")
            << QList<QStringList>{} << QStringList{"frob"} << 1 << "Invalid syntax";
        QTest::newRow("missing key argument")
            << QList<QStringList>{} << QStringList{"query"} << 1 << "Invalid syntax";
    }

    void commands()
    {
        QFETCH(QList<QStringList>, setup);
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        // A failed setup step ends the row here, so it is not mistaken for a fault of the command
        // under test.
        for (const QStringList& step : setup)
            QCOMPARE(reg(step).exitCode, 0);
        const Result result = reg(command);
        QCOMPARE(result.exitCode, exitCode);
        // The exit code has been checked by now, so the expected one tells which stream holds the
        // message: stdout after success, stderr after failure.
        const QString& text = exitCode == 0 ? result.out : result.err;
        QVERIFY2(text.contains(output), qPrintable(text));
    }

    // Every type, and names that need escapes, come back byte for byte after export and import.
    void exportImportRoundTrip()
    {
        // This store stays open in the test process while the tool reads and writes the same file,
        // so the dump after the import has to see changes made by another process.
        RegistryStore& store = RegistryStore::currentUser();
        RegKey top;
        RegKey sub;
        QCOMPARE(store.createKey(u"Software\\Trip", RegAccess::AllAccess, top), RegStatus::Success);
        QCOMPARE(top.createSubkey(u"Sub Key \"q\"", RegAccess::AllAccess, sub), RegStatus::Success);
        // Chosen for what a text format loses easily: strings without a terminator, with a NUL or
        // a line break inside, or without any bytes, a REG_DWORD of two bytes, and a type number
        // above 16 bits. Names carry quotes, backslashes and an equals sign, which also have a
        // meaning in the file syntax.
        const QList<RegValue> values = {
            {"", RegType::Sz, QByteArray("default\0", 8)},
            {"Sz", RegType::Sz, AnsiCodec::encode(u"Quote \" back\\slash € é") + '\0'},
            {"Sz embedded NUL", RegType::Sz, QByteArray("ab\0cd\0", 6)},
            {"Sz without NUL", RegType::Sz, QByteArray("ab")},
            {"Sz line break", RegType::Sz, QByteArray("a\r\nb\0", 5)},
            {"Sz empty", RegType::Sz, QByteArray()},
            {"ExpandSz", RegType::ExpandSz, QByteArray("%PATH%\0", 7)},
            {"MultiSz", RegType::MultiSz, QByteArray("a\0bc\0\0", 6)},
            {"Dword", RegType::Dword, QByteArray("\x78\x56\x34\x12", 4)},
            {"Dword short", RegType::Dword, QByteArray("\1\2", 2)},
            {"Qword", RegType::Qword, QByteArray("\1\2\3\4\5\6\7\x80", 8)},
            {"Binary long", RegType::Binary, QByteArray(100, '\xab')},
            {"Binary empty", RegType::Binary, QByteArray()},
            {"None", RegType::None, QByteArray("\0\1", 2)},
            {"Other type", RegType(0x12345), QByteArray("x")},
            {"name \"with\" \\ and = ä", RegType::Sz, QByteArray("v\0", 2)},
        };
        // The same values go into the subkey, whose name contains quotes and spaces, so they are
        // also read back from under a section header with such a name.
        for (const RegValue& value : values) {
            QCOMPARE(top.setValue(value.name, value.type, value.data), RegStatus::Success);
            QCOMPARE(sub.setValue(value.name, value.type, value.data), RegStatus::Success);
        }
        const QStringList before = dump(store, QStringLiteral("Software\\Trip"));
        const QString file = m_environment->root() + QStringLiteral("/trip.reg");
        QCOMPARE(reg({"export", "HKCU\\Software\\Trip", file}).exitCode, 0);
        // Without the deletion the old values would still be there, and the comparison would pass
        // even if the file lacked some of them.
        QCOMPARE(store.deleteKey(u"Software\\Trip"), RegStatus::Success);
        const Result imported = reg({"import", file});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        QCOMPARE(dump(store, QStringLiteral("Software\\Trip")), before);

        // The round trip alone would accept any format on which export and import agree, so the
        // text itself is compared with the notation of .reg files.
        QFile text(file);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QByteArray exported = text.readAll();
        QVERIFY(exported.startsWith("Windows Registry Editor Version 5.00\n"));
        // The bytes 78 56 34 12 appear as dword:12345678 because that notation writes the number,
        // while hex lists keep the byte order. A type without a notation of its own carries its
        // number in brackets, as b for REG_QWORD, which is 11. The last line is UTF-8 although the
        // value was stored with AnsiCodec, so the export converts the text.
        for (const char* line :
             {"[HKEY_CURRENT_USER\\Software\\Trip\\Sub Key \"q\"]\n", "@=\"default\"\n",
              "\"Dword\"=dword:12345678\n", "\"ExpandSz\"=hex(2):25,50,41,54,48,25,00\n",
              "\"Qword\"=hex(b):01,02,03,04,05,06,07,80\n", "\"None\"=hex(0):00,01\n",
              "\"Binary empty\"=hex:\n",
              "\"Sz\"=\"Quote \\\" back\\\\slash \xe2\x82\xac \xc3\xa9\"\n"})
            QVERIFY2(exported.contains(line), line);
    }

    void import_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("error");
        // The dump of what import() sets up before each run. Rows that must fail expect exactly
        // this.
        const QStringList unchanged{"A|x|1|78", "A\\B", "A\\B|y|1|79"};
        // Key B disappears with its value y, "=-" removes x, and z is added. The dword 1 is dumped
        // as 01000000 because the bytes are stored little-endian.
        QTest::newRow("deletes a key and a value")
            << QByteArray("Windows Registry Editor Version 5.00\n\n[-HKEY_CURRENT_USER\\A\\B]\n"
                          "[HKEY_CURRENT_USER\\A]\n\"x\"=-\n\"z\"=dword:1\n")
            << 0 << QStringList{"A|z|4|01000000"} << "";
        // The backslash at the end of the line continues the list, giving the two bytes 01 and 02.
        // The new value w is listed before the older x, so the listing does not follow the order
        // of creation.
        QTest::newRow("UTF-16 with CRLF and a continued hex list")
            << utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\A]\r\n"
                     "\"w\"=hex:01,\\\r\n  02\r\n")
            << 0 << QStringList{"A|w|3|0102", "A|x|1|78", "A\\B", "A\\B|y|1|79"} << "";
        QTest::newRow("a malformed line changes nothing")
            << QByteArray("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n"
                          "\"x\"=\"new\"\n\"w\"=hex:zz\n")
            << 1 << unchanged << "Line 4";
        QTest::newRow("another hive") << QByteArray("Windows Registry Editor Version 5.00\n"
                                                    "[HKEY_LOCAL_MACHINE\\A]\n")
                                      << 1 << unchanged << "Line 2";
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\A]\n") << 1 << unchanged
                                   << "Windows Registry Editor Version 5.00";
    }

    void import()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, exitCode);
        QFETCH(QStringList, after);
        QFETCH(QString, error);
        RegistryStore& store = RegistryStore::currentUser();
        RegKey key;
        // Creates A as well, which is opened below through the same handle variable to receive x.
        QCOMPARE(store.createKey(u"A\\B", RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(u"y", RegType::Sz, "y"), RegStatus::Success);
        QCOMPARE(store.openKey(u"A", RegAccess::AllAccess, key), RegStatus::Success);
        QCOMPARE(key.setValue(u"x", RegType::Sz, "x"), RegStatus::Success);
        const QString path = m_environment->root() + QStringLiteral("/in.reg");
        writeFile(path, file);
        const Result result = reg({"import", path});
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
        QVERIFY2(result.err.contains(error), qPrintable(result.err));
        // Compared after failures as well: an import that is refused has to leave the hive as it
        // was set up.
        QCOMPARE(dump(store, QStringLiteral("A")), after);
    }

private:
    // UTF-16LE with a byte order mark, as regedit writes it.
    static QByteArray utf16(const char* utf8)
    {
        // The encoder writes no byte order mark by default, so the bytes FF FE are put in front by
        // hand; they mark the text as little-endian UTF-16.
        QStringEncoder encoder(QStringConverter::Utf16LE);
        return QByteArray("\xff\xfe") + encoder.encode(QString::fromUtf8(utf8));
    }

    std::unique_ptr<TestEnvironment> m_environment;
};

QTEST_GUILESS_MAIN(TestWinregTool)
#include "test_winreg_tool.moc"
