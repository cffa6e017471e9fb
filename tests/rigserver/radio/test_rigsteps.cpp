/*
 * Runs the step parser and the execute-command parser on good and bad input and compares the
 * result, or the exact error text, with what is expected. Qt Test fills a table from each function
 * ending in _data, then runs its namesake once per row, which fetches the columns by name. A bad
 * step must end in a thrown CommanderError, whereas a bad execute command gives an empty optional.
 * The tests share no state, so their order does not matter.
 */
#include "CommanderError.h"
#include "ExecuteCommand.h"
#include "StepParser.h"

#include <QTest>

// Parsing of what arrives from outside: command-sequence steps and execute commands.
class TestRigSteps : public QObject
{
    Q_OBJECT

private slots:
    void goodStep_data();
    void goodStep();
    void badStep_data();
    void badStep();
    void badStepIsNamedByNumber();
    void executeCommand_data();
    void executeCommand();
};

namespace
{
// Leaves kind at its default, relying on that being the frequency kind; mode() below has to set
// it.
RigStep frequency(qint64 hz)
{
    RigStep step;
    step.frequencyHz = hz;
    return step;
}

RigStep mode(const QString& name, int passband)
{
    RigStep step;
    step.kind = RigStep::Kind::Mode;
    step.mode = name;
    step.passbandHz = passband;
    return step;
}
} // namespace

// Lets a RigStep travel in a table column through QVariant. The macro has to stand at global
// scope, hence outside the unnamed namespace.
Q_DECLARE_METATYPE(RigStep)

void TestRigSteps::goodStep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<RigStep>("expected");
    QTest::newRow("F") << "F 14074000" << frequency(14074000);
    QTest::newRow("long name, extra blanks") << "  set_freq   7074000 " << frequency(7074000);
    // The upper bound is inclusive: one hertz more is refused in badStep_data(). The value does
    // not fit in 32 bits.
    QTest::newRow("highest") << "F 100000000000" << frequency(100'000'000'000);
    QTest::newRow("M with passband") << "M USB 2400" << mode("USB", 2400);
    // A missing passband becomes -1, while a typed -1 is refused as a bad passband, so the marker
    // cannot come from the text.
    QTest::newRow("M without passband keeps it") << "M CW" << mode("CW", -1);
    QTest::newRow("M normal passband") << "set_mode PKTUSB 0" << mode("PKTUSB", 0);
}

void TestRigSteps::goodStep()
{
    QFETCH(QString, text);
    QFETCH(RigStep, expected);
    QCOMPARE(StepParser::parse(text), expected);
}

void TestRigSteps::badStep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "   "
                           << "empty step";
    QTest::newRow("unknown command") << "T 1"
                                     << "unknown command: T";
    QTest::newRow("lower-case f reads, never sets") << "f 14074000"
                                                    << "unknown command: f";
    // Four words follow the F, so the word count fails before "1;" is looked at as a number.
    QTest::newRow("shell text") << "F 1; rm -rf ~"
                                << "F takes one frequency in hertz";
    QTest::newRow("no frequency") << "F"
                                  << "F takes one frequency in hertz";
    QTest::newRow("decimal point") << "F 14074000.5"
                                   << "bad frequency: 14074000.5";
    QTest::newRow("sign") << "F +14074000"
                          << "bad frequency: +14074000";
    QTest::newRow("zero") << "F 0"
                          << "bad frequency: 0";
    QTest::newRow("too high") << "F 100000000001"
                              << "bad frequency: 100000000001";
    // The value, 14074000, is within range; it is the spelling with 19 digits that is refused.
    QTest::newRow("overlong number") << "F 0000000000014074000"
                                     << "bad frequency: 0000000000014074000";
    QTest::newRow("unknown mode") << "M SSB 2400"
                                  << "unknown mode: SSB";
    QTest::newRow("mode case") << "M usb"
                               << "unknown mode: usb";
    QTest::newRow("negative passband") << "M USB -1"
                                       << "bad passband: -1";
    QTest::newRow("huge passband") << "M USB 1000001"
                                   << "bad passband: 1000001";
    QTest::newRow("too many words") << "M USB 2400 x"
                                    << "M takes a mode and an optional passband";
    // A huge step is quoted back in part only.
    const QString huge(60000, QLatin1Char('7'));
    // The count is that of the quoted word alone: 60000, without the "F " or "M " before it.
    const QString shown = huge.left(40) + QStringLiteral("... (60000 characters)");
    QTest::newRow("huge frequency") << "F " + huge << "bad frequency: " + shown;
    QTest::newRow("huge mode") << "M " + huge << "unknown mode: " + shown;
    QTest::newRow("huge command") << huge << "unknown command: " + shown;
}

void TestRigSteps::badStep()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        StepParser::parse(text);
        // Reached only when parse() returns normally; without it a wrongly accepted step would
        // pass, as no comparison would run.
        QFAIL("accepted");
    } catch (const CommanderError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestRigSteps::badStepIsNamedByNumber()
{
    try {
        StepParser::parseAll({QStringLiteral("F 7074000"), QStringLiteral("M WIDE")});
        QFAIL("accepted");
    } catch (const CommanderError& error) {
        // Steps are counted from 1, and the number goes in front of the message for the bad step.
        QCOMPARE(error.message(), QStringLiteral("step 2: unknown mode: WIDE"));
    }
}

void TestRigSteps::executeCommand_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("index"); // -1: rejected

    QTest::newRow("first") << QByteArray("000seqindex0") << 0;
    // Indexes count from 0, so button 11 is index 10 and the last, 15, is button 16.
    QTest::newRow("button 11") << QByteArray("000seqindex10") << 10;
    QTest::newRow("last") << QByteArray("000seqindex15") << 15;
    QTest::newRow("no index") << QByteArray("000seqindex") << -1;
    QTest::newRow("out of range") << QByteArray("000seqindex16") << -1;
    QTest::newRow("far out of range") << QByteArray("000seqindex99") << -1;
    QTest::newRow("negative") << QByteArray("000seqindex-1") << -1;
    QTest::newRow("trailing letter") << QByteArray("000seqindex1x") << -1;
    QTest::newRow("leading zero") << QByteArray("000seqindex01") << -1;
    QTest::newRow("blank") << QByteArray("000seqindex 1") << -1;
    QTest::newRow("other text") << QByteArray("foo") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("prefix case") << QByteArray("000SEQINDEX1") << -1;
    // The explicit length keeps the bytes from the NUL on: 12 characters, the NUL and the x make
    // 14. Without it the array would end at the NUL and read as the valid index 1.
    QTest::newRow("embedded NUL") << QByteArray("000seqindex1\0x", 14) << -1;
    QTest::newRow("trailing NUL") << QByteArray("000seqindex1\0", 13) << -1;
    // Over a million digits must be refused, not wrap round to an index within range.
    QTest::newRow("huge") << QByteArray("000seqindex") + QByteArray(1 << 20, '1') << -1;
}

void TestRigSteps::executeCommand()
{
    QFETCH(QByteArray, command);
    QFETCH(int, index);
    // An empty optional turns into the -1 that marks rejected rows.
    QCOMPARE(ExecuteCommand::sequenceIndex(command).value_or(-1), index);
}

QTEST_GUILESS_MAIN(TestRigSteps)
#include "test_rigsteps.moc"
