/*
 * Checks the text ItemFormat writes for frequencies, S-meter levels and S-meter readings, and
 * feeds the level text back through SMeterBarPosition to see which bar position it lands on. Three
 * of the tests are table driven: QtTest runs each once per row that its _data method adds. The
 * last one builds a locale with a decimal comma, switches the process to it through environment
 * variables and checks that writing and reading agree on the separator.
 */
#include "ChildProcess.h"
#include "ItemFormat.h"
#include "LocaleDecimalSeparator.h"
#include "SMeterBarPosition.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The item texts, read back the way Vandrel reads them.
class TestRigFormat : public QObject
{
    Q_OBJECT

private slots:
    void frequency_data();
    void frequency();
    void sMeter_data();
    void sMeter();
    void levelKeepsEveryBarPosition_data();
    void levelKeepsEveryBarPosition();
    void commaLocaleReadsBackWithoutErrors();
};

namespace
{
// Points LC_ALL (and LOCPATH) at a locale for the lifetime of the object.
class ScopedLocale
{
public:
    ScopedLocale(const QByteArray& name, const QByteArray& path = {})
        : m_all(qgetenv("LC_ALL")), m_path(qgetenv("LOCPATH"))
    {
        // The old values are already saved here, since member initialisers run before the body.
        qputenv("LC_ALL", name);
        if (!path.isEmpty())
            qputenv("LOCPATH", path);
    }
    ~ScopedLocale()
    {
        // Also runs when a failed QCOMPARE returns early, so later tests get the old environment
        // back.
        restore("LC_ALL", m_all);
        restore("LOCPATH", m_path);
    }
    Q_DISABLE_COPY_MOVE(ScopedLocale)

private:
    static void restore(const char* name, const QByteArray& value)
    {
        // A null array means the variable was not set at all; putting it back as an empty string
        // would leave it defined.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QByteArray m_all;
    QByteArray m_path;
};
} // namespace

void TestRigFormat::frequency_data()
{
    QTest::addColumn<qint64>("hz");
    QTest::addColumn<QString>("expected");
    // The casts are needed: QtTest checks at run time that a value has exactly its column's type,
    // and a bare literal would be an int.
    QTest::newRow("20 m FT8") << qint64(14074000) << "14.074000";
    QTest::newRow("below 10 MHz") << qint64(7074000) << "7.074000";
    QTest::newRow("single hertz") << qint64(10138701) << "10.138701";
    QTest::newRow("VHF") << qint64(145500000) << "145.500000";
    QTest::newRow("below 1 MHz") << qint64(475000) << "0.475000";
}

void TestRigFormat::frequency()
{
    QFETCH(qint64, hz);
    QFETCH(QString, expected);
    QCOMPARE(ItemFormat::frequency(hz), expected);
}

void TestRigFormat::sMeter_data()
{
    QTest::addColumn<int>("db");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("reading");

    QTest::newRow("below S0") << -80 << "0" << 0 << "S0";
    QTest::newRow("S0") << -54 << "0" << 0 << "S0";
    // S0 is -54 dB and an S unit 6 dB, so -24 dB is 30 dB up, or S5. The level is 30/54 of S9's
    // 92/256, about 0.1997; times 256 that is 51.1, position 51.
    QTest::newRow("S5") << -24 << "0,1997" << 51 << "S5";
    // The reading rounds down: one dB short of S9 is still S8.
    QTest::newRow("just below S9") << -1 << "0,3527" << 90 << "S8";
    // S9 lights segment 9, the last green one (positions 87..96).
    QTest::newRow("S9") << 0 << "0,3594" << 92 << "S9";
    // Above S9 the rest of the bar spans 60 dB: 92/256 + 10/60 * 164/256 = 0.4661.
    QTest::newRow("S9+10, yellow") << 10 << "0,4661" << 119 << "S9+10";
    QTest::newRow("S9+20, red") << 20 << "0,5729" << 146 << "S9+20";
    QTest::newRow("S9+60 fills the bar") << 60 << "1" << 255 << "S9+60";
    // The level stops at 1, while the reading goes on counting.
    QTest::newRow("beyond S9+60") << 75 << "1" << 255 << "S9+75";
}

void TestRigFormat::sMeter()
{
    QFETCH(int, db);
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, reading);

    const QString written = ItemFormat::levelText(ItemFormat::sMeterLevel(db), u',');
    QCOMPARE(written, text);
    // The position comes from the written text, not from the level, so a rounding error in the
    // text shows up here.
    QCOMPARE(int(SMeterBarPosition(written, u',')), position);
    QCOMPARE(ItemFormat::sMeterString(db), reading);
}

void TestRigFormat::levelKeepsEveryBarPosition_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::newRow("full stop") << QChar(u'.');
    QTest::newRow("comma") << QChar(u',');
}

void TestRigFormat::levelKeepsEveryBarPosition()
{
    QFETCH(QChar, separator);
    // The edges of every position, where four decimals could round across a segment.
    for (int position = 0; position < 256; ++position) {
        // Plain rounding would fail at offset 0: 1/256 = 0.00390625 becomes 0.0039, which times
        // 256 is 0.998 and falls back to position 0. Offset 0.99999 probes the opposite edge,
        // where rounding up would reach the next position.
        for (double offset : {0.0, 1e-7, 0.5, 0.99999}) {
            const double level = (position + offset) / 256;
            const QString text = ItemFormat::levelText(level, separator);
            QVERIFY2(text.size() <= 6 && !text.contains(u'e') && !text.contains(u'E'),
                     qPrintable(text));
            QCOMPARE(int(SMeterBarPosition(text, separator)), std::min(position, 255));
        }
    }
    QCOMPARE(ItemFormat::levelText(1.0, separator), QStringLiteral("1"));
}

void TestRigFormat::commaLocaleReadsBackWithoutErrors()
{
    // A German locale of our own, so the machine needs none installed.
    QTemporaryDir locales;
    ChildProcess localedef;
    // The output name contains a slash, so localedef writes a directory there instead of adding to
    // the system's locale archive.
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        QSKIP("localedef cannot build de_DE here (package locales missing)");
    // Set only after localedef has run, and declared after the temporary directory, so LOCPATH is
    // restored before that directory is deleted.
    ScopedLocale german("de_DE.UTF-8", QFile::encodeName(locales.path()));
#if defined(__SANITIZE_ADDRESS__)
    // glibc 2.36's newlocale() leaks its copy of LOCPATH; not ours to report.
    __lsan::ScopedDisabler lsanOff;
#endif

    QCOMPARE(LocaleDecimalSeparator(), QChar(u','));
    const QString s9 = ItemFormat::levelText(ItemFormat::sMeterLevel(0), LocaleDecimalSeparator());
    QCOMPARE(s9, QStringLiteral("0,3594"));
    // Full circle under the comma locale: 0 dB becomes "0,3594" and reads back as the S9 position.
    QCOMPARE(int(SMeterBarPosition(s9, LocaleDecimalSeparator())), ItemFormat::s9Position);
}

QTEST_GUILESS_MAIN(TestRigFormat)
#include "test_rigformat.moc"
