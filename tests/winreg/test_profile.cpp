/*
 * Checks how ProfileFile reads and writes INI files, down to the exact bytes. Each test gets its
 * own TestEnvironment from init() and mostly works on a pos.ini in that environment's root folder.
 * The tests put known content there, call ProfileFile and compare the value returned or the whole
 * file afterwards. The sample text is both the input and the base from which the expected results
 * are made, so a change to it affects several tests.
 */
#include "ProfileFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <unistd.h>

namespace
{
// Left stands in two sections with different values, so a lookup in the wrong section shows. The
// data rows below replace pieces of this text byte for byte; a piece that no longer matched would
// leave their expected text unchanged.
const QByteArray kSample = "; window positions\r\n"
                           "[Other]\r\n"
                           "Left=7\r\n"
                           "\r\n"
                           "[ Ravix ]\r\n"
                           "  Left = 189  \r\n"
                           "; Top=1\r\n"
                           "Top=\"-4\"\r\n"
                           "Width='' \r\n"
                           "\r\n"
                           "[ravix]\r\n"
                           "Height=99\r\n";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened looks like an empty one, which still fails a comparison with
    // the non-empty texts expected here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failure is recorded but leaves only this helper; the calling test goes on. Without the
    // Text flag, line ends are written as given.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile destructor flushes and closes on return, so the content is in place before
    // ProfileFile opens it.
    file.write(content);
}
} // namespace

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_environment = std::make_unique<TestEnvironment>(); }
    // Destroys the old environment before the next one is built; the assignment in init() alone
    // would do it afterwards.
    void cleanup() { m_environment.reset(); }

    void readString_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The value "default" in these rows means nothing was found, as the test passes it as the
        // fallback.
        QTest::newRow("blanks around name and value") << "ravix"
                                                      << "LEFT"
                                                      << "189";
        QTest::newRow("quotes removed") << "RAVIX"
                                        << "top"
                                        << "-4";
        // A key with an empty value is found, so the result is empty and not the fallback.
        QTest::newRow("empty quotes") << "Ravix"
                                      << "Width"
                                      << "";
        QTest::newRow("comment is no key") << "Ravix"
                                           << "; Top"
                                           << "default";
        // Height stands only in the later [ravix], so the fallback shows that sections of one name
        // are not merged.
        QTest::newRow("second section of a name is ignored") << "Ravix"
                                                             << "Height"
                                                             << "default";
        QTest::newRow("other section") << "other"
                                       << "left"
                                       << "7";
        QTest::newRow("missing section") << "Nothing"
                                         << "Left"
                                         << "default";
    }

    // Section and key names match in any case; the first section of a name counts.
    void readString()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = m_environment->root() + QStringLiteral("/pos.ini");
        writeAll(path, kSample);
        QCOMPARE(ProfileFile(path).readString(section, key, QStringLiteral("default")), value);
        // A missing file reads like a missing key.
        QCOMPARE(ProfileFile(path + QStringLiteral(".missing"))
                     .readString(section, key, QStringLiteral("default")),
                 QStringLiteral("default"));
    }

    // A bare name lives in the per-user windows folder, created by the first write.
    void bareNameResolvesInWindowsDirectory()
    {
        const QString windows = m_environment->configDir() + QStringLiteral("/vandrel/windows");
        QCOMPARE(ProfileFile::windowsDirectory(), windows);
        ProfileFile bare(QStringLiteral("Vandrel.ini"));
        QCOMPARE(bare.path(), windows + QStringLiteral("/Vandrel.ini"));
        QVERIFY(bare.writeString(u"Ravix", u"Left", u"50"));
        // A new file gets plain LF line ends.
        QCOMPARE(readAll(bare.path()), QByteArray("[Ravix]\nLeft=50\n"));
        const QString given = m_environment->root() + QStringLiteral("/Vandrel.ini");
        QCOMPARE(ProfileFile(given).path(), given);
        // The 50 written above must not turn up here: the file name is the same, but the folder
        // differs and holds no such file.
        QCOMPARE(ProfileFile(given).readString(u"Ravix", u"Left", QString()), QString());
    }

    void writeKeepsOtherContent_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        QByteArray replaced = kSample;
        // The new line takes the key as the caller spelled it and drops the old blanks. Left=7 in
        // [Other] stays.
        replaced.replace("  Left = 189  \r\n", "LEFT=-1\r\n");
        QTest::newRow("replace a key") << "RAVIX"
                                       << "LEFT" << replaced;
        QByteArray added = kSample;
        // The key goes before the blank line that closes the section, not after it.
        added.replace("Width='' \r\n", "Width='' \r\nWindowState=-1\r\n");
        QTest::newRow("add a key after the section's last line") << "ravix"
                                                                 << "WindowState" << added;
        QTest::newRow("add a section at the end") << "New"
                                                  << "Left" << kSample + "[New]\r\nLeft=-1\r\n";
    }

    // A write changes one line or adds one; every other byte, CRLF included, stays.
    void writeKeepsOtherContent()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        const QString path = m_environment->root() + QStringLiteral("/pos.ini");
        writeAll(path, kSample);
        QVERIFY(ProfileFile(path).writeString(section, key, u"-1"));
        QCOMPARE(readAll(path), expected);
        QCOMPARE(ProfileFile(path).readString(section, key, QString()), QStringLiteral("-1"));
        // No temporary or backup file may remain beside the written one.
        QCOMPARE(QDir(m_environment->root()).entryList(QDir::Files), QStringList{"pos.ini"});
    }

    // A file without a final line break gets one before the new section.
    void writeAfterUnterminatedLastLine()
    {
        const QString path = m_environment->root() + QStringLiteral("/pos.ini");
        writeAll(path, "[A]\nx=1");
        QVERIFY(ProfileFile(path).writeString(u"B", u"y", u"2"));
        // The added lines end in LF like the rest of this file, whereas those added to the sample
        // end in CRLF.
        QCOMPARE(readAll(path), QByteArray("[A]\nx=1\n[B]\ny=2\n"));
    }

    // Files that cannot be written, and texts that would break the line structure, fail and
    // leave the file as it was.
    void unwritableFails()
    {
        const QString root = m_environment->root();
        // Folders of a given path are not created, unlike the windows folder of a bare name.
        QVERIFY(!ProfileFile(root + QStringLiteral("/no/such/dir/pos.ini"))
                     .writeString(u"Ravix", u"Left", u"1"));
        QDir().mkpath(root + QStringLiteral("/folder.ini"));
        QVERIFY(!ProfileFile(root + QStringLiteral("/folder.ini")).writeString(u"R", u"L", u"1"));
        const QString path = root + QStringLiteral("/pos.ini");
        writeAll(path, kSample);
        ProfileFile file(path);
        // Written as it is, the part after the line break would become a section header of its
        // own.
        QVERIFY(!file.writeString(u"Ravix", u"Left", u"1\n[Injected]"));
        QVERIFY(!file.writeString(u"Ravix]", u"Left", u"1"));
        // Read back, the line Le=ft=1 would be a key Le with the value ft=1.
        QVERIFY(!file.writeString(u"Ravix", u"Le=ft", u"1"));
        // Root may write despite the permission bits, so the check would fail there.
        if (::geteuid() != 0) {
            // The folder stays writable, so a write that put a new file in place of the old one
            // must also heed the old file's permissions.
            QFile::setPermissions(path, QFile::ReadOwner);
            QVERIFY(!file.writeString(u"Ravix", u"Left", u"1"));
        }
        // One comparison covers the refused writes to pos.ini; the owner's read permission is kept
        // for it.
        QCOMPARE(readAll(path), kSample);
    }

private:
    std::unique_ptr<TestEnvironment> m_environment;
};

// Needs no display, since it creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestProfile)
#include "test_profile.moc"
