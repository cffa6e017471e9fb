#include "Log.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace
{
QByteArrayList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = file.readAll().split('\n');
    lines.removeLast(); // after the last line break
    return lines;
}
} // namespace

// The server's log: lines in the file it is given, repeats rate-limited.
class TestRigLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("log/") + QTest::currentTestFunction());
        QVERIFY(Log::toFile(m_path));
    }

    // Of lines that differ only in numbers and quoted text, the first few are written and the
    // rest counted in one line; other lines go through meanwhile, and after the summary the
    // kind starts afresh.
    void repeatsAreRateLimited()
    {
        for (int i = 0; i < 1000; ++i) {
            Log::warning(QStringLiteral("ignored execute command \"x%1\"\"y%2\"").arg(i).arg(i));
            Log::info(QStringLiteral("ran command sequence %1").arg(i % 16));
        }
        Log::error(QStringLiteral("radio lost"));
        Log::flushRepeats();
        Log::info(QStringLiteral("ran command sequence 3"));
        QByteArrayList expected;
        for (int i = 0; i < Log::kBurst; ++i) {
            expected
                << QStringLiteral("civ-commander: warning: ignored execute command "
                                  "\"x%1\"\"y%2\"")
                       .arg(i)
                       .arg(i)
                       .toUtf8()
                << QStringLiteral("civ-commander: note: ran command sequence %1").arg(i).toUtf8();
        }
        expected << "civ-commander: error: radio lost";
        QByteArrayList lines = linesOf(m_path);
        QCOMPARE(lines.mid(0, expected.size()), expected);
        lines = lines.mid(expected.size());
        QCOMPARE(lines.size(), 3);
        std::sort(lines.begin(), lines.end() - 1);
        const QRegularExpression summary(
            "^civ-commander: (\\w+): suppressed (\\d+) more lines like this in \\d+ s, the last: "
            "(.*)$");
        const QRegularExpressionMatch note = summary.match(QString::fromUtf8(lines[0]));
        const QRegularExpressionMatch warning = summary.match(QString::fromUtf8(lines[1]));
        QVERIFY(note.hasMatch() && warning.hasMatch());
        QCOMPARE(note.captured(1), "note");
        QCOMPARE(note.captured(2), "995");
        QCOMPARE(note.captured(3), "ran command sequence 7");
        QCOMPARE(warning.captured(1), "warning");
        QCOMPARE(warning.captured(2), "995");
        QCOMPARE(warning.captured(3), "ignored execute command \"x999\"\"y999\"");
        QCOMPARE(lines[2], "civ-commander: note: ran command sequence 3");
    }

    // The summary comes when its window ends and gives the window's span, also when the
    // window's last line came late in it.
    void summaryGivesTheWindowsSpan()
    {
        Log::setRepeatWindowMs(1000);
        const auto restore = qScopeGuard([] { Log::setRepeatWindowMs(Log::kRepeatWindowMs); });
        for (int i = 0; i < Log::kBurst; ++i)
            Log::warning(QStringLiteral("radio lost %1").arg(i));
        QTest::qWait(700);
        Log::warning(QStringLiteral("radio lost 99"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(m_path).size(), Log::kBurst + 1, 5000);
        QCOMPARE(linesOf(m_path).last(), "civ-commander: warning: suppressed 1 more lines like "
                                         "this in 1 s, the last: radio lost 99");
    }

    // Past its size the file starts afresh; the previous one is kept beside it.
    void fullFileStartsAfresh()
    {
        QVERIFY(Log::toFile(m_path, 100));
        const QStringList words{"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
        for (const QString& word : words)
            Log::info(word);
        Log::flushRepeats();
        // The fourth line takes the file past 100 bytes.
        QCOMPARE(linesOf(m_path + ".1").size(), 4);
        QCOMPARE(linesOf(m_path),
                 QByteArrayList({"civ-commander: note: echo", "civ-commander: note: foxtrot"}));
    }
};

QTEST_GUILESS_MAIN(TestRigLog)
#include "test_riglog.moc"
