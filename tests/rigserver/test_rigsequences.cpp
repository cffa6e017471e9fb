/*
 * Runs SequenceStore against a RegistryStore whose database lies in an environment made anew for
 * each test. The tests write raw values through RegKey, or let seedIfMissing() write them, then
 * read them back as texts or parsed steps. steps() runs once per row of steps_data() and expects
 * either as many steps as texts or one exact error message.
 */
#include "CommanderError.h"
#include "RegKey.h"
#include "RegistryStore.h"
#include "SequenceStore.h"
#include "StepParser.h"
#include "TestEnvironment.h"

#include <QTest>

Q_DECLARE_METATYPE(RegType)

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
    // The store goes first because its database lies under the environment's root.
    m_registry.reset();
    m_environment.reset();
}

RegKey TestRigSequences::createKey()
{
    RegKey key;
    const RegStatus status =
        m_registry->createKey(SequenceStore::keyPath, RegAccess::AllAccess, key);
    // QVERIFY leaves by a bare return, which a function returning a RegKey cannot use; qFatal
    // aborts instead.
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
    // The stored string keeps its terminator: seven characters and one NUL make 8 bytes.
    QCOMPARE(name.data, QByteArray("FT8 20m\0", 8));
    RegValue function;
    QCOMPARE(key.readValue(u"SequenceFunction_0", 256, function), RegStatus::Success);
    QCOMPARE(function.type, RegType::Sz);
    QVERIFY(function.data.startsWith("FT8 on 20 m"));
    // Every example is a valid sequence that Vandrel's buttons can run.
    int seeded = 0;
    // Counts up to the first missing number, at most 16; examples 0 to 3 are the least that passes
    // the check after the loop.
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
    // False means nothing was seeded, so the key stays empty and steps(0) has nothing to read.
    QVERIFY(!sequences.seedIfMissing());
    QVERIFY_THROWS_EXCEPTION(CommanderError, sequences.steps(0));
}

void TestRigSequences::steps_data()
{
    QTest::addColumn<RegType>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("error"); // empty: the steps parse

    // The explicit length keeps the embedded NULs, at the first of which QByteArray would
    // otherwise stop. The steps and their separator take 9 + 1 + 10 bytes; three NULs, the
    // literal's own included, make 23.
    const QByteArray multi("F 7074000\0M USB 3000\0\0", 23);
    QTest::newRow("multi-string") << RegType::MultiSz << multi
                                  << QStringList{"F 7074000", "M USB 3000"} << QString();
    // M FOO lies behind the empty string that ends the list, so it is neither returned nor
    // reported as a bad step.
    QTest::newRow("multi-string ends at an empty string")
        << RegType::MultiSz << QByteArray("F 7074000\0\0M FOO\0\0", 19) << QStringList{"F 7074000"}
        << QString();
    // Spaces around a separator are dropped, and the trailing semicolon adds no empty step.
    QTest::newRow("semicolons") << RegType::Sz << QByteArray("F 3573000 ; M LSB;\0", 19)
                                << QStringList{"F 3573000", "M LSB"} << QString();
    // stepTexts() splits without judging, so both texts are expected although parsing fails at the
    // second, counted from one.
    QTest::newRow("bad step anywhere stops the whole sequence")
        << RegType::Sz << QByteArray("F 3573000;M LOUD\0", 17) << QStringList{"F 3573000", "M LOUD"}
        << "step 2: unknown mode: LOUD";
    QTest::newRow("no steps") << RegType::Sz << QByteArray("\0", 1) << QStringList()
                              << "sequence 5 has no steps";
    QTest::newRow("wrong type") << RegType::Dword << QByteArray("\1\0\0\0", 4) << QStringList()
                                << "SequenceSteps_5 is neither REG_MULTI_SZ nor REG_SZ";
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
    try {
        const QList<RigStep> steps = sequences.steps(5);
        QVERIFY2(error.isEmpty(), qPrintable("accepted; expected: " + error));
        QCOMPARE(steps.size(), texts.size());
    } catch (const CommanderError& failure) {
        // For a row that should parse, error is empty, so any message the exception carries fails
        // the comparison.
        QCOMPARE(failure.message(), error);
    }
}

QTEST_GUILESS_MAIN(TestRigSequences)
#include "test_rigsequences.moc"
