/*
 * Checks how command sequences in the registry are seeded, parsed, read for editing and written
 * back. Each test gets a new registry database in its own environment. Tests plant exact bytes
 * through the raw key from createKey() and read them through a SequenceStore, or let the store
 * write and then inspect the raw values. The store offers two views of the same data: steps()
 * parses for running and throws CommanderError when something is wrong, while read() returns the
 * texts and lists the problems.
 */
#include "CommanderError.h"
#include "RegKey.h"
#include "RegistryStore.h"
#include "SequenceStore.h"
#include "StepParser.h"
#include "TestEnvironment.h"

#include <QTest>

// Test data columns and QFETCH carry values through QVariant, which needs these types known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(RegType)
Q_DECLARE_METATYPE(Sequence)

// The command sequences in the registry stand-in: seeding a fresh install and reading steps.
class TestRigSequences : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void freshInstallGetsExamples();
    void existingKeyIsLeftAlone();
    void steps_data();
    void steps();
    void readAndWriteBack_data();
    void readAndWriteBack();
    void writeRefusesWhatTheCodePageLacks_data();
    void writeRefusesWhatTheCodePageLacks();

private:
    RegKey createKey();

    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<RegistryStore> m_registry;
};

void TestRigSequences::init()
{
    m_environment = std::make_unique<TestEnvironment>();
    m_registry = std::make_unique<RegistryStore>(m_environment->root() + "/registry.sqlite");
}

void TestRigSequences::cleanup()
{
    // The store's database file lies under the environment's root, so the store goes first.
    m_registry.reset();
    m_environment.reset();
}

// Gives raw access to the key the store uses, so that a test can plant values of any type and
// length. Failure ends the run with qFatal, since the QVERIFY and QCOMPARE macros return without a
// value and cannot be used in a function that returns one.
RegKey TestRigSequences::createKey()
{
    RegKey key;
    const RegStatus status =
        m_registry->createKey(SequenceStore::keyPath, RegAccess::AllAccess, key);
    if (status != RegStatus::Success)
        qFatal("cannot create the sequences key");
    return key;
}

void TestRigSequences::freshInstallGetsExamples()
{
    SequenceStore sequences(*m_registry);
    QVERIFY(sequences.seedIfMissing());

    RegKey key;
    QCOMPARE(m_registry->openKey(SequenceStore::keyPath, RegAccess::Read, key), RegStatus::Success);
    RegValue name;
    QCOMPARE(key.readValue(u"SequenceName_0", 256, name), RegStatus::Success);
    QCOMPARE(name.type, RegType::Sz);
    // The stored text includes its terminating NUL: 7 characters and the NUL make 8 bytes, hence
    // the explicit length.
    QCOMPARE(name.data, QByteArray("FT8 20m\0", 8));
    RegValue function;
    QCOMPARE(key.readValue(u"SequenceFunction_0", 256, function), RegStatus::Success);
    QCOMPARE(function.type, RegType::Sz);
    QVERIFY(function.data.startsWith("FT8 on 20 m"));
    // Every example is a valid sequence that Vandrel's buttons can run.
    int seeded = 0;
    // Counts up to the first index without a steps value, so a gap in the numbering would end the
    // count. An example that does not parse makes steps() throw and fails the test.
    for (; seeded < 16; ++seeded) {
        RegType type = RegType::None;
        quint32 size = 0;
        if (key.queryValue(QStringLiteral("SequenceSteps_") + QString::number(seeded), type,
                           size) != RegStatus::Success)
            break;
        QVERIFY(!sequences.steps(seeded).isEmpty());
    }
    QVERIFY(seeded >= 4);
    QCOMPARE(sequences.steps(0).first().frequencyHz, 14074000);
}

void TestRigSequences::existingKeyIsLeftAlone()
{
    createKey(); // present, if empty: the user's own, never overwritten
    SequenceStore sequences(*m_registry);
    QVERIFY(!sequences.seedIfMissing());
    // The key is still empty, so there is nothing to run and steps() throws.
    QVERIFY_THROWS_EXCEPTION(CommanderError, sequences.steps(0));
}

void TestRigSequences::steps_data()
{
    QTest::addColumn<RegType>("type");
    QTest::addColumn<QByteArray>("data");
    // What stepTexts() should split the value into. It is checked before parsing, also for rows
    // whose steps are bad; an empty list skips that check.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("error"); // empty: the steps parse

    // The length is explicit because the data contains NULs: 10 and 11 bytes for the two strings
    // with their NULs, then two more NULs.
    const QByteArray multi("F 7074000\0M USB 3000\0\0", 23);
    QTest::newRow("multi-string") << RegType::MultiSz << multi
                                  << QStringList{"F 7074000", "M USB 3000"} << QString();
    // "M FOO" lies behind the empty string that ends the list. It is no valid step, so a reader
    // that went on would report an error here.
    QTest::newRow("multi-string ends at an empty string")
        << RegType::MultiSz << QByteArray("F 7074000\0\0M FOO\0\0", 19) << QStringList{"F 7074000"}
        << QString();
    // Blanks around a semicolon are trimmed, and the empty piece after the last one does not count
    // as a step.
    QTest::newRow("semicolons") << RegType::Sz << QByteArray("F 3573000 ; M LSB;\0", 19)
                                << QStringList{"F 3573000", "M LSB"} << QString();
    // The message counts steps from 1. The good first step does not save the sequence: it is
    // parsed as a whole.
    QTest::newRow("bad step anywhere stops the whole sequence")
        << RegType::Sz << QByteArray("F 3573000;M LOUD\0", 17) << QStringList{"F 3573000", "M LOUD"}
        << "step 2: unknown mode: LOUD";
    QTest::newRow("no steps") << RegType::Sz << QByteArray("\0", 1) << QStringList()
                              << "sequence 5 has no steps";
    QTest::newRow("wrong type") << RegType::Dword << QByteArray("\1\0\0\0", 4) << QStringList()
                                << "SequenceSteps_5 is neither REG_MULTI_SZ nor REG_SZ";
    // One byte over the limit, so the row also fixes that largestSteps is the last size accepted.
    QTest::newRow("too large") << RegType::Sz << QByteArray(SequenceStore::largestSteps + 1, 'F')
                               << QStringList() << "SequenceSteps_5 is too large";
}

void TestRigSequences::steps()
{
    QFETCH(RegType, type);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, texts);
    QFETCH(QString, error);

    RegKey key = createKey();
    QCOMPARE(key.setValue(u"SequenceSteps_5", type, data), RegStatus::Success);
    SequenceStore sequences(*m_registry);
    if (!texts.isEmpty())
        QCOMPARE(sequences.stepTexts(5), texts);
    // Both outcomes are checked: a row that expects an error fails if steps() returns, and a row
    // that expects none fails in the catch, where the message is compared with an empty text.
    try {
        const QList<RigStep> steps = sequences.steps(5);
        QVERIFY2(error.isEmpty(), qPrintable("accepted; expected: " + error));
        QCOMPARE(steps.size(), texts.size());
    } catch (const CommanderError& failure) {
        QCOMPARE(failure.message(), error);
    }
}

// Each row plants one registry value; the fields of the sequence that belong to the other values
// must stay empty.
void TestRigSequences::readAndWriteBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<RegType>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Sequence>("read");
    QTest::addColumn<QString>("problem");

    const auto steps = [](const QStringList& texts) { return Sequence{{}, {}, texts}; };
    // Byte 0x80 is the euro sign, U+20AC, in Windows-1252, but a control character in Latin-1, so
    // this row tells the two decodings apart.
    QTest::newRow("name REG_SZ, Windows-1252")
        << "SequenceName_5" << RegType::Sz << QByteArray("CQ \x80\0", 5)
        << Sequence{QStringLiteral("CQ \u20ac"), {}, {}} << QString();
    QTest::newRow("name REG_EXPAND_SZ, taken literally")
        << "SequenceName_5" << RegType::ExpandSz << QByteArray("%HOME%\0", 7)
        << Sequence{QStringLiteral("%HOME%"), {}, {}} << QString();
    QTest::newRow("name up to its NUL")
        << "SequenceName_5" << RegType::Sz << QByteArray("ab\0cd\0", 6)
        << Sequence{QStringLiteral("ab"), {}, {}} << QString();
    QTest::newRow("function REG_SZ")
        << "SequenceFunction_5" << RegType::Sz << QByteArray("tooltip|more\0", 13)
        << Sequence{{}, QStringLiteral("tooltip|more"), {}} << QString();
    // A wrong type leaves the field empty and is reported in the list; read() does not throw.
    QTest::newRow("name of another type")
        << "SequenceName_5" << RegType::Dword << QByteArray("\1\0\0\0", 4) << Sequence{}
        << "SequenceName_5 is stored as type 4, not as text";
    // Long and short command names come back as they were typed, not converted to one spelling.
    QTest::newRow("steps REG_MULTI_SZ, both spellings")
        << "SequenceSteps_5" << RegType::MultiSz
        << QByteArray("set_freq 7074000\0M PKTUSB 3000\0set_mode CW\0F 1\0\0", 48)
        << steps({"set_freq 7074000", "M PKTUSB 3000", "set_mode CW", "F 1"}) << QString();
    QTest::newRow("steps REG_SZ with semicolons")
        << "SequenceSteps_5" << RegType::Sz << QByteArray("F 3573000;M LSB 0\0", 18)
        << steps({"F 3573000", "M LSB 0"}) << QString();
    QTest::newRow("steps REG_EXPAND_SZ") << "SequenceSteps_5" << RegType::ExpandSz
                                         << QByteArray("M AM\0", 5) << steps({"M AM"}) << QString();
    QTest::newRow("steps of another type")
        << "SequenceSteps_5" << RegType::Binary << QByteArray("F 1", 3) << Sequence{}
        << "SequenceSteps_5 is neither REG_MULTI_SZ nor REG_SZ";
}

// What the settings window reads, it writes back as the server and Vandrel read it: names and
// functions REG_SZ, steps REG_MULTI_SZ, the same texts.
void TestRigSequences::readAndWriteBack()
{
    QFETCH(QString, value);
    QFETCH(RegType, type);
    QFETCH(QByteArray, data);
    QFETCH(Sequence, read);
    QFETCH(QString, problem);
    RegKey key = createKey();
    QCOMPARE(key.setValue(value, type, data), RegStatus::Success);
    SequenceStore sequences(*m_registry);

    QStringList problems;
    QCOMPARE(sequences.read(5, &problems), read);
    QCOMPARE(problems, problem.isEmpty() ? QStringList() : QStringList{problem});
    // A neighbouring index with nothing stored reads as an empty sequence.
    QCOMPARE(sequences.read(4, &problems), Sequence{});

    sequences.write({{5, read}});
    // For rows with a wrong type, the write has replaced the bad value with an empty one of the
    // right type, so the second read must find no problem.
    problems.clear();
    QCOMPARE(sequences.read(5, &problems), read);
    QCOMPARE(problems, QStringList());
    const std::pair<const char*, RegType> types[] = {{"SequenceName_5", RegType::Sz},
                                                     {"SequenceFunction_5", RegType::Sz},
                                                     {"SequenceSteps_5", RegType::MultiSz}};
    // A write stores all three values, also for fields that are empty.
    for (const auto& [name, stored] : types) {
        RegType written = RegType::None;
        quint32 size = 0;
        QCOMPARE(key.queryValue(QString::fromLatin1(name), written, size), RegStatus::Success);
        QCOMPARE(written, stored);
    }
    // A sequence without steps makes steps() throw, so the parsed steps are compared only where
    // there are some.
    if (!read.steps.isEmpty())
        QCOMPARE(sequences.steps(5), StepParser::parseAll(read.steps));
}

void TestRigSequences::writeRefusesWhatTheCodePageLacks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lacking");
    QTest::newRow("ASCII") << "CQ 20m" << QString();
    QTest::newRow("Western letters and the euro")
        << QStringLiteral("Grü\u00df \u20ac") << QString();
    // Two letters are missing from the code page here, U+0141 and U+017A; the first one is
    // reported.
    QTest::newRow("Polish L") << QStringLiteral("\u0141\u00f3d\u017a") << QStringLiteral("\u0141");
    QTest::newRow("Greek") << QStringLiteral("\u03bb/4") << QStringLiteral("\u03bb");
    // This character takes two UTF-16 units, and the whole pair has to come back, not half of it.
    QTest::newRow("outside the BMP")
        << QStringLiteral("DX \U0001F4E1") << QStringLiteral("\U0001F4E1");
}

// A character Windows-1252 lacks is refused with its name, not written as '?', and nothing
// of the batch is written.
void TestRigSequences::writeRefusesWhatTheCodePageLacks()
{
    QFETCH(QString, text);
    QFETCH(QString, lacking);
    QCOMPARE(SequenceStore::unencodable(text), lacking);
    SequenceStore sequences(*m_registry);
    // Index 0 is valid and comes first in the map. A store that checked and wrote entry by entry
    // would leave "fine" behind before it failed at index 3.
    const QMap<int, Sequence> batch{{0, {QStringLiteral("fine"), {}, {}}},
                                    {3, {{}, text, {QStringLiteral("F 1")}}}};
    try {
        sequences.write(batch);
        QVERIFY2(lacking.isEmpty(), "written");
    } catch (const CommanderError& error) {
        QCOMPARE(error.message(), QStringLiteral("SequenceFunction_3: \"%1\" is not in "
                                                 "Windows-1252, the code page Vandrel reads; "
                                                 "please use other characters")
                                      .arg(lacking));
    }
    QStringList problems;
    QCOMPARE(sequences.read(0, &problems).name, lacking.isEmpty() ? "fine" : QString());
    QCOMPARE(sequences.read(3, &problems).function, lacking.isEmpty() ? text : QString());
}

QTEST_GUILESS_MAIN(TestRigSequences)
#include "test_rigsequences.moc"
