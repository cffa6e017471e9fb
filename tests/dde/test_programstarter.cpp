#include "ProgramStarter.h"
#include "ScopedPath.h"

#include <QTest>

class TestProgramStarter : public QObject
{
    Q_OBJECT

private slots:
    void words_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("service and topic") << "CI-V Commander CIV_CommanderUI"
                                           << QStringList{"CI-V", "Commander", "CIV_CommanderUI"};
        QTest::newRow("runs of blanks") << "  a   b " << QStringList{"a", "b"};
        QTest::newRow("no quoting") << "\"a b\"" << QStringList{"\"a", "b\""};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void words()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(ProgramStarter::words(line), words);
    }

    void notFound_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("no such program") << "CI-V Commander CIV_CommanderUI";
        QTest::newRow("empty line") << "";
        QTest::newRow("shell syntax is no program") << "true;touch x";
    }

    void notFound()
    {
        QFETCH(QString, line);
        ScopedPath path;
        QCOMPARE(ProgramStarter::start(line), ProgramStarter::kFileNotFound);
    }

    void notExecutable()
    {
        ScopedPath path;
        QFile plain(path.dir() + "/CI-V");
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(ProgramStarter::start("CI-V Commander"), ProgramStarter::kFileNotFound);
    }

    // Found on PATH and started detached with the other words as arguments, no shell involved.
    void started()
    {
        ScopedPath path;
        const QString output = path.dir() + "/arguments";
        path.addRecorder("CI-V", output);
        QCOMPARE(ProgramStarter::start("CI-V Commander  CIV_CommanderUI $HOME"),
                 ProgramStarter::kStarted);
        QTRY_COMPARE(ScopedPath::recorded(output), "Commander\nCIV_CommanderUI\n$HOME\n");
    }
};

QTEST_GUILESS_MAIN(TestProgramStarter)
#include "test_programstarter.moc"
