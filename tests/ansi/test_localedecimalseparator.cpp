/*
 * Checks which decimal separator LocaleDecimalSeparator() gives for combinations of LC_ALL,
 * LC_NUMERIC and LANG. Qt Test calls initTestCase() once, which compiles a German locale into a
 * temporary folder and points LOCPATH there. It then runs separator() for each row of
 * separator_data(), setting the three variables anew before the call.
 */
#include "ChildProcess.h"
#include "LocaleDecimalSeparator.h"

#include <QTemporaryDir>
#include <QTest>

// glibc's newlocale() leaks its copy of LOCPATH on every call that reads one (a few dozen bytes;
// the program itself never sets LOCPATH). Read by LeakSanitizer in sanitizer builds only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

// Runs against locales compiled into a private folder (LOCPATH), so the machine needs only
// the locale sources, not the generated locales.
class TestLocaleDecimalSeparator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void separator_data();
    void separator();

private:
    // Must outlive the test functions, as LOCPATH points into it; its destructor removes the
    // folder.
    QTemporaryDir m_locales;
    bool m_haveGerman = false;
};

void TestLocaleDecimalSeparator::initTestCase()
{
    QVERIFY(m_locales.isValid());
    ChildProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), m_locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    localedef.waitForFinished(60000);
    // The file's presence decides, not localedef's exit code, so a missing or failing localedef
    // leads to skipped rows rather than a failed test.
    m_haveGerman = QFile::exists(m_locales.filePath(QStringLiteral("de_DE.UTF-8/LC_NUMERIC")));
    qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
}

void TestLocaleDecimalSeparator::separator_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcNumeric");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QChar>("expected");

    // The rows follow the usual order of precedence: LC_ALL before LC_NUMERIC before LANG. German
    // with "C" in a weaker variable must still give a comma, and "C" in LC_ALL must beat German in
    // both others.
    const QByteArray german = "de_DE.UTF-8";
    QTest::newRow("C") << QByteArray("C") << QByteArray() << QByteArray() << QChar(u'.');
    QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << QChar(u'.');
    QTest::newRow("unknown locale")
        << QByteArray("xx_NOWHERE.UTF-8") << QByteArray() << QByteArray() << QChar(u'.');
    QTest::newRow("LC_ALL") << german << QByteArray() << QByteArray("C") << QChar(u',');
    QTest::newRow("LC_NUMERIC") << QByteArray() << german << QByteArray("C") << QChar(u',');
    QTest::newRow("LANG") << QByteArray() << QByteArray() << german << QChar(u',');
    QTest::newRow("LC_ALL wins") << QByteArray("C") << german << german << QChar(u'.');
}

void TestLocaleDecimalSeparator::separator()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcNumeric);
    QFETCH(QByteArray, lang);
    QFETCH(QChar, expected);

    // Rows that expect a point need no German locale to pass, so they run even where it could not
    // be built.
    if (expected != u'.' && !m_haveGerman)
        QSKIP("localedef could not build de_DE.UTF-8 (package 'locales' missing?)");
    // An empty value removes the variable, which also clears what the previous row or the caller's
    // environment had set.
    const auto set = [](const char* name, const QByteArray& value) {
        value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    };
    set("LC_ALL", lcAll);
    set("LC_NUMERIC", lcNumeric);
    set("LANG", lang);
    QCOMPARE(LocaleDecimalSeparator(), expected);
}

QTEST_APPLESS_MAIN(TestLocaleDecimalSeparator)
#include "test_localedecimalseparator.moc"
