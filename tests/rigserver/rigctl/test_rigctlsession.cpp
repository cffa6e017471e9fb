/*
 * Feeds command lines straight into a RigctlSession and compares the bytes it emits with the
 * expected text. Before each test a new hub with a seeded simulated radio is started and its
 * S-meter pinned, and the hub is destroyed afterwards, so a row that tunes, keys or switches off
 * does not affect the next. The table-driven test sends a row's lines through one session with
 * talk(), which waits for the session to be idle between lines. Other tests call handle() directly
 * where they need to look at the moment between a request and its answer.
 */
#include "RigHub.h"
#include "RigctlSession.h"
#include "SimulatedRadio.h"

#include <QSignalSpy>
#include <QTest>

// One client's lines of hamlib's network protocol against the simulated transceiver behind the
// hub, without a socket: the answers in both protocols, the changes they make and the errors.
class TestRigctlSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void dumpStateAsHamlibsClientReadsIt();
    void changesReachTheHubBeforeTheAnswer();
    void keyingIsReported();
    void quitClosesAfterTheAnswer();

private:
    // Feeds each line once the session is ready for it; everything it answered.
    QByteArray talk(RigctlSession& session, const QStringList& lines);

    // Sessions are built on the hub as locals of the tests, so they are gone before cleanup()
    // resets it.
    std::unique_ptr<RigHub> m_hub;
};

void TestRigctlSession::init()
{
    RadioSettings settings;
    settings.seed = 7;
    settings.pollMs = 20;
    m_hub = std::make_unique<RigHub>(settings);
    m_hub->start();
    bool held = false;
    RigWork hold;
    // Queued right after start(), so it must not depend on the radio being open already.
    hold.needsOpen = false;
    hold.action = [](Radio& radio) { dynamic_cast<SimulatedRadio&>(radio).holdStrength(0); };
    hold.done = [&held](const QString&) { held = true; };
    m_hub->perform(std::move(hold));
    QTRY_VERIFY(held);
    // The callback only says that the action ran; the hub's state may still hold an earlier
    // reading. The S-meter rows need the polled state to have caught up, and there is no state at
    // all before the first reading.
    QTRY_VERIFY(m_hub->state() && m_hub->state()->strengthDb == 0);
}

void TestRigctlSession::cleanup()
{
    m_hub.reset();
}

// Gathers the answers through a temporary connection. Each line gets its newline here and the next
// one waits until busy() is false. A line that is not finished in time adds "(no answer)" and ends
// the loop, so the caller's comparison fails and shows how far the talk came.
QByteArray TestRigctlSession::talk(RigctlSession& session, const QStringList& lines)
{
    QByteArray output;
    const QMetaObject::Connection taking =
        connect(&session, &RigctlSession::answered, this,
                [&output](const QByteArray& text) { output += text; });
    for (const QString& line : lines) {
        session.handle(line.toLatin1() + '\n');
        if (!QTest::qWaitFor([&session] { return !session.busy(); })) {
            output += "(no answer)";
            break;
        }
    }
    // The lambda refers to the local output, so the connection must not outlive this call:
    // keyingIsReported() talks to the same session twice.
    disconnect(taking);
    return output;
}

void TestRigctlSession::answers_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("expected");

    // Reads, in the default and the extended response protocol.
    QTest::newRow("frequency") << QStringList{"f"} << QByteArray("14074000\n");
    // The extended form echoes the long name, labels the value and ends with RPRT, whether the
    // request used the letter or the long name.
    QTest::newRow("frequency, extended") << QStringList{"+f", "+\\get_freq"}
                                         << QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n"
                                                       "get_freq:\nFrequency: 14074000\nRPRT 0\n");
    // The character in front of the command replaces the newline between fields; the closing RPRT
    // field still ends in a newline.
    QTest::newRow("own separators") << QStringList{";f", "|m", ",\\get_split_vfo"}
                                    << QByteArray("get_freq:;Frequency: 14074000;RPRT 0\n"
                                                  "get_mode:|Mode: USB|Passband: 2400|RPRT 0\n"
                                                  "get_split_vfo:,Split: 0,TX VFO: VFOA,RPRT 0\n");
    // The 0 is the strength pinned in init(). The argument is echoed behind the name, and the
    // level has no label of its own.
    QTest::newRow("S-meter") << QStringList{"l STRENGTH", "+l STRENGTH"}
                             << QByteArray("0\nget_level: STRENGTH\n0\nRPRT 0\n");
    QTest::newRow("VFO, PTT, power, lock")
        << QStringList{"v", "t", "\\get_powerstat", "+\\get_powerstat", "\\get_lock_mode"}
        << QByteArray("VFOA\n0\n1\nget_powerstat:\nPower Status: 1\nRPRT 0\n0\n");
    // Unlike the other extended answers in this table, this one has no line echoing the command's
    // name.
    QTest::newRow("VFO mode") << QStringList{"\\chk_vfo", "+\\chk_vfo", "\\set_vfo_opt 1"}
                              << QByteArray("0\nChkVFO: 0\nRPRT 0\n");
    // The echo repeats the argument as it was sent, currVFO, not the VFO it resolves to.
    QTest::newRow("VFO info")
        << QStringList{"\\get_vfo_info VFOA", "+\\get_vfo_info currVFO"}
        << QByteArray("14074000\nUSB\n2400\n0\n0\n"
                      "get_vfo_info: currVFO\nFreq: 14074000\nMode: USB\nWidth: 2400\n"
                      "Split: 0\nSatMode: 0\nRPRT 0\n");
    QTest::newRow("info") << QStringList{"_"}
                          << QByteArray("civ-commander, simulated transceiver\n");

    // Changes, each answered once the radio has it, and read back.
    QTest::newRow("tune as hamlib's client writes it")
        << QStringList{"F 7074000.000000", "f"} << QByteArray("RPRT 0\n7074000\n");
    QTest::newRow("tune, extended")
        << QStringList{"+\\set_freq 10136000"} << QByteArray("set_freq: 10136000\nRPRT 0\n");
    // A passband of -1 keeps the width and 0 is stored as it is: after 3000, "M CW -1" still reads
    // 3000, and "M LSB 0" reads 0.
    QTest::newRow("mode and passband")
        << QStringList{"M PKTUSB 3000", "m", "M CW -1", "m", "M LSB 0", "m"}
        << QByteArray("RPRT 0\nPKTUSB\n3000\nRPRT 0\nCW\n3000\nRPRT 0\nLSB\n0\n");
    // Tuning goes to the selected VFO: 7074000 is set while B is selected, so A still reads
    // 14074000.
    QTest::newRow("VFO B") << QStringList{"V VFOB", "v", "F 7074000", "V VFOA", "f", "V VFOB", "f"}
                           << QByteArray("RPRT 0\nVFOB\nRPRT 0\nRPRT 0\n14074000\nRPRT 0\n"
                                         "7074000\n");
    QTest::newRow("every PTT value keys")
        << QStringList{"T 1", "t", "T 2", "t", "T 3", "t", "T 0", "t"}
        << QByteArray("RPRT 0\n1\nRPRT 0\n2\nRPRT 0\n3\nRPRT 0\n0\n");
    QTest::newRow("split on VFO B")
        << QStringList{"S 1 VFOB", "s", "I 14075000", "i", "f", "X PKTUSB 3000", "x", "m"}
        << QByteArray("RPRT 0\n1\nVFOB\nRPRT 0\n14075000\n14074000\nRPRT 0\nPKTUSB\n3000\n"
                      "USB\n2400\n");
    // A VFO name in front addresses that VFO without selecting it, so the plain m after "M VFOB CW
    // 500" still reads USB 2400.
    QTest::newRow("the other VFO, named as in VFO mode")
        << QStringList{"F VFOB 7074000", "M VFOB CW 500", "f VFOB", "m VFOB",
                       "f VFOA",         "f currVFO",     "m",      "+f VFOB"}
        << QByteArray("RPRT 0\nRPRT 0\n7074000\nCW\n500\n14074000\n14074000\nUSB\n2400\n"
                      "get_freq: VFOB\nFrequency: 7074000\nRPRT 0\n");
    QTest::newRow("VFO named before the arguments, as hamlib's client sends them")
        << QStringList{"S VFOA 1 VFOB", "I VFOA 14075000", "X VFOA PKTUSB -1",
                       "i VFOA",        "x VFOA",          "T VFOA 3",
                       "t VFOA",        "T VFOA 0",        "l VFOA STRENGTH"}
        << QByteArray("RPRT 0\nRPRT 0\nRPRT 0\n14075000\nPKTUSB\n2400\nRPRT 0\n3\nRPRT 0\n0\n");
    // In hamlib's codes -1 is an invalid parameter, -6 an I/O error and -11 something not
    // available. Reading VFOC or MEM gives -11, while setting VFOC and the unknown name VFOZ give
    // -1.
    QTest::newRow("a VFO the server knows nothing of")
        << QStringList{"f VFOC", "m MEM", "F VFOC 7074000", "f VFOZ"}
        << QByteArray("RPRT -11\nRPRT -11\nRPRT -1\nRPRT -1\n");
    QTest::newRow("split frequency and mode at once")
        << QStringList{"S 1 VFOB", "K 14076000 CW 500", "k", "\\get_vfo_info VFOB"}
        << QByteArray("RPRT 0\nRPRT 0\n14076000\nCW\n500\n14076000\nCW\n500\n1\n0\n");
    // With the radio off, a read fails with -6 and does not repeat the last known frequency.
    QTest::newRow("switched off and on")
        << QStringList{"\\set_powerstat 0", "f", "\\set_powerstat 1", "f"}
        << QByteArray("RPRT 0\nRPRT -6\nRPRT 0\n14074000\n");

    // What it does not serve, and what it cannot take: hamlib's codes.
    QTest::newRow("rigctld's commands not served")
        << QStringList{"J 100", "+\\set_rit 100", "\\get_clock", "1"}
        << QByteArray("RPRT -11\nset_rit: 100\nRPRT -11\nRPRT -11\nRPRT -11\n");
    QTest::newRow("levels besides the S-meter")
        << QStringList{"l RFPOWER", "L RFPOWER 0.5", "l NOSUCH"}
        << QByteArray("RPRT -1\nRPRT -1\nRPRT -1\n");
    QTest::newRow("unknown commands")
        << QStringList{"\\nonsense", "W", "+", "\\", QStringLiteral("\x01\x02\x7f")}
        << QByteArray("RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n");
    // Surplus arguments are refused, not dropped. In the extended form the echo still comes before
    // the error.
    QTest::newRow("missing and extra arguments")
        << QStringList{"F", "M USB", "f VFOA extra", "+S 1"}
        << QByteArray("RPRT -1\nRPRT -1\nRPRT -1\nset_split_vfo: 1\nRPRT -1\n");
    // Several values lie just past a limit: -2 is below the -1 that keeps the width, and 4 is
    // above the highest PTT value, 3.
    QTest::newRow("bad values")
        << QStringList{"F abc",
                       "F 0",
                       "F -7074000",
                       "F 1e12",
                       "F nan",
                       "M LOUD 100",
                       "M USB wide",
                       "M USB -2",
                       "T 4",
                       "T on",
                       "V VFOZ",
                       "S 2 VFOB",
                       "\\set_powerstat 5",
                       "\\set_powerstat 2"}
        << QByteArray("RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n"
                      "RPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\nRPRT -1\n");
    QTest::newRow("a VFO the simulated transceiver lacks")
        << QStringList{"V VFOC", "f"} << QByteArray("RPRT -1\n14074000\n");
    // Four lines, one answer: the single frequency belongs to the last of them.
    QTest::newRow("blank lines and comments get no answer")
        << QStringList{"", "   ", "# f", "f"} << QByteArray("14074000\n");
}

void TestRigctlSession::answers()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, expected);
    RigctlSession session(*m_hub, QStringLiteral("127.0.0.1:1"));
    QCOMPARE(talk(session, lines), expected);
}

void TestRigctlSession::dumpStateAsHamlibsClientReadsIt()
{
    RigctlSession session(*m_hub, QStringLiteral("127.0.0.1:1"));
    const QByteArray plain = talk(session, {QStringLiteral("\\dump_state")});
    // Reading past the end with value() gives an empty array, so a dump that is too short fails
    // the comparisons below and does not assert.
    const QList<QByteArray> lines = plain.split('\n');
    // Protocol 1, then the model; its client reads line by line up to "done".
    QCOMPARE(lines.value(0), QByteArray("1"));
    QCOMPARE(lines.value(1), QByteArray("1"));
    QVERIFY(plain.endsWith("\ndone\n"));
    QVERIFY(plain.contains("\n0x40000000\n")); // the S-meter among the levels
    QVERIFY(plain.contains("\nptt_type=0x5\n"));
    for (const QByteArray& line : lines)
        QVERIFY2(line.size() < 96, line.constData()); // hamlib 4.5 reads lines of 96 bytes

    RigctlSession extended(*m_hub, QStringLiteral("127.0.0.1:2"));
    QCOMPARE(talk(extended, {QStringLiteral("+\\dump_state")}),
             "dump_state:\n" + plain + "RPRT 0\n");
}

// The call to handle() only starts the change and returns with the session busy; the answer comes
// later through the event loop.
void TestRigctlSession::changesReachTheHubBeforeTheAnswer()
{
    RigctlSession session(*m_hub, QStringLiteral("127.0.0.1:1"));
    QSignalSpy answered(&session, &RigctlSession::answered);
    session.handle("T 3\n");
    QVERIFY(session.busy());
    QVERIFY(answered.isEmpty());
    QTRY_COMPARE(answered.size(), 1);
    // Compared at once, without a retry: a client that reads after its RPRT 0 must not find the
    // old value, and waiting here would hide a late update.
    QCOMPARE(m_hub->state()->setup.ptt, 3);
    QVERIFY(!session.busy());
}

void TestRigctlSession::keyingIsReported()
{
    RigctlSession session(*m_hub, QStringLiteral("127.0.0.1:1"));
    QList<bool> keyed;
    connect(&session, &RigctlSession::keyed, this, [&keyed](bool on) { keyed.append(on); });
    session.handle("T 1\n");
    // Before the key goes to the radio, so a client gone meanwhile is still known as the keyer.
    QCOMPARE(keyed, QList<bool>{true});
    talk(session, {QStringLiteral("T 4"), QStringLiteral("T 0")});
    QCOMPARE(keyed, QList<bool>({true, true, false}));
    // The long name is recorded although the request used the letter T.
    QCOMPARE(session.lastAsked(), QByteArray("set_ptt"));

    // Refused, the radio being off: the transmitter stays as it was.
    keyed.clear();
    QCOMPARE(talk(session, {QStringLiteral("\\set_powerstat 0"), QStringLiteral("T 1")}),
             QByteArray("RPRT 0\nRPRT -6\n"));
    // The early true is taken back by a false once the radio refuses, so the latest report is the
    // one to go by.
    QCOMPARE(keyed, QList<bool>({true, false}));
}

// The session answers and then asks for the close by a signal, once; closing is left to its owner.
void TestRigctlSession::quitClosesAfterTheAnswer()
{
    RigctlSession session(*m_hub, QStringLiteral("127.0.0.1:1"));
    QSignalSpy closing(&session, &RigctlSession::closeRequested);
    QCOMPARE(talk(session, {QStringLiteral("q")}), QByteArray("RPRT 0\n"));
    QCOMPARE(closing.size(), 1);
}

QTEST_GUILESS_MAIN(TestRigctlSession)
#include "test_rigctlsession.moc"
