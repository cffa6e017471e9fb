#include "ControlClient.h"
#include "DdeClientConnection.h"
#include "DescriptorLimit.h"
#include "RigItemClient.h"
#include "ServiceNames.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ServiceNames;

namespace
{
QString program(const char* name)
{
    return QStringLiteral(RIGSERVER_BIN_DIR "/") + QLatin1String(name);
}

bool serving()
{
    return ControlClient::request({QStringLiteral("help")}, 1000).ok;
}

// Starts a program of ours that dies with the test, should the test crash; descriptors, when
// given, are its soft and hard limit of open files.
void start(QProcess& process, const char* name, const QStringList& args,
           std::pair<rlim_t, rlim_t> descriptors = {0, 0})
{
    process.setChildProcessModifier([descriptors] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit limit{descriptors.first, descriptors.second};
        if (limit.rlim_max > 0)
            setrlimit(RLIMIT_NOFILE, &limit);
    });
    process.start(program(name), args);
}

// The soft and hard limit of open files of a running process.
QStringList descriptorLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromLatin1(limits.readAll()).split('\n')) {
        if (line.startsWith(QLatin1String("Max open files")))
            return line.mid(14).split(' ', Qt::SkipEmptyParts).mid(0, 2);
    }
    return {};
}

std::unique_ptr<DdeClientConnection> openConversation()
{
    auto connection = std::make_unique<DdeClientConnection>([](const QByteArray&) {}, [] {});
    if (!connection->open(service, serverTopic))
        connection.reset();
    return connection;
}

} // namespace

// The programs as the user and Vandrel start them: one server per user, the CI-V name that
// Vandrel's auto-start looks for, the config file, and the command-line tools.
class TestRigProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void autoStartFindsCiVOnPathWithTheUsersRadio();
    void secondStartLeavesQuietly();
    void severalStartsAtOnceLeaveOne();
    void commandLineTools();
    void reloadSwitchesTheRadioAndABadFileChangesNothing();
    void badSettingsStopTheStart_data();
    void badSettingsStopTheStart();
    void configThatIsNoRegularFileIsRefused_data();
    void configThatIsNoRegularFileIsRefused();
    void quietServerSaysNothing();
    void logWhereItIsRead_data();
    void logWhereItIsRead();
    void descriptorsLimitTheConversations();
    void rigctlServesBesideTheService();
    void stopUnkeysWhatAProgramKeyed();
    void lostServiceEndsWithAnError();
    void aFloodLeavesTheServerServing();
    void stopLeavesASilentRadioBehind();

private:
    void writeConfig(const QByteArray& text);

    std::unique_ptr<TestEnvironment> m_environment;
    QByteArray m_path;
};

void TestRigProcess::init()
{
    m_environment = std::make_unique<TestEnvironment>();
    m_path = qgetenv("PATH");
    writeConfig(QByteArray());
}

void TestRigProcess::cleanup()
{
    // A server that a test left running must not outlive its temporary directories.
    if (serving())
        ControlClient::request({QStringLiteral("quit")});
    QTRY_VERIFY(!serving());
    qputenv("PATH", m_path);
    m_environment.reset();
}

void TestRigProcess::writeConfig(const QByteArray& text)
{
    QDir().mkpath(m_environment->configDir() + "/vandrel");
    QFile file(m_environment->configDir() + "/vandrel/civ-commander.conf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The servers of these tests keep off rigctld's port, unless a test says otherwise.
    file.write(text.contains("rigctl") ? text : text + "rigctl = off\n");
}

void TestRigProcess::autoStartFindsCiVOnPathWithTheUsersRadio()
{
    writeConfig("# the user's radio\nradio = hamlib\nmodel = 1\npoll-ms = 50\n");
    qputenv("PATH", QByteArray(RIGSERVER_BIN_DIR ":") + m_path);

    // What Vandrel does: a connect, and after a failed one the start of "CI-V Commander
    // CIV_CommanderUI"; later attempts find the started server.
    TDdeClientConv conv;
    QTRY_VERIFY_WITH_TIMEOUT(conv.SetLink(service, uiTopic), 10000);
    TDdeClientItem item;
    item.setDdeConv(&conv);
    // The dummy rig of hamlib, as the config file asks, not the simulated transceiver.
    QTRY_COMPARE((item.setDdeItem(freqItem), item.Text()), QStringLiteral("145.000000"));
}

void TestRigProcess::secondStartLeavesQuietly()
{
    QProcess first;
    start(first, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());

    QProcess second;
    start(second, "CI-V", {QStringLiteral("Commander"), serverTopic});
    QVERIFY(second.waitForFinished());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(ControlClient::request({QStringLiteral("quit")}).ok);
    QVERIFY(first.waitForFinished());
}

void TestRigProcess::severalStartsAtOnceLeaveOne()
{
    QProcess starts[3];
    for (QProcess& process : starts)
        start(process, "civ-commander", {QStringLiteral("--quiet")});
    const auto finished = [&starts] {
        return std::count_if(std::begin(starts), std::end(starts),
                             [](const QProcess& p) { return p.state() == QProcess::NotRunning; });
    };
    QTRY_COMPARE(finished(), 2);
    QTRY_VERIFY(serving());
    QCOMPARE(finished(), 2);
    QProcess* stays = nullptr;
    for (QProcess& start : starts) {
        if (start.state() != QProcess::NotRunning) {
            stays = &start;
            continue;
        }
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QCOMPARE(start.exitCode(), 0);
    }
    QVERIFY(ControlClient::request({QStringLiteral("quit")}).ok);
    QVERIFY(stays->waitForFinished());
    QCOMPARE(stays->exitCode(), 0);
}

void TestRigProcess::commandLineTools()
{
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("3")});
    QTRY_VERIFY(serving());
    RigItemClient freq(uiTopic, freqItem);
    // The first reading may still be on its way over the radio's bus.
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));

    const auto run = [](const char* name, const QStringList& args, QByteArray* output = nullptr) {
        QProcess tool;
        start(tool, name, args);
        tool.waitForFinished();
        if (output)
            *output = tool.readAllStandardOutput();
        return tool.exitCode();
    };
    QCOMPARE(run("civ-commander-ctl", {QStringLiteral("freq"), QStringLiteral("10138700")}), 0);
    QTRY_COMPARE(freq.text(), QStringLiteral("10.138700"));
    QCOMPARE(run("civ-commander-ctl", {QStringLiteral("freq"), QStringLiteral("ten")}), 1);

    QByteArray output;
    QCOMPARE(run("dde-client", {QStringLiteral("request"), service, uiTopic, freqItem}, &output),
             0);
    QCOMPARE(output, QByteArray("10.138700\n"));
    QCOMPARE(run("dde-client",
                 {QStringLiteral("execute"), service, serverTopic, QStringLiteral("000seqindex1")}),
             0);
    QTRY_COMPARE(freq.text(), QStringLiteral("7.074000"));

    // Vandrel sees the frequency conversation end, as when the server goes away.
    QCOMPARE(run("civ-commander-ctl", {QStringLiteral("end"), uiTopic}), 0);
    QTRY_COMPARE(freq.closes(), 1);
    QCOMPARE(run("civ-commander-ctl", {QStringLiteral("quit")}), 0);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.exitCode(), 0);
}

void TestRigProcess::reloadSwitchesTheRadioAndABadFileChangesNothing()
{
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--poll-ms"), QStringLiteral("50")});
    QTRY_VERIFY(serving());
    RigItemClient freq(uiTopic, freqItem);
    RigItemClient mode(serverTopic, modeItem);
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
    const auto ctl = [](const QStringList& args) {
        QProcess tool;
        start(tool, "civ-commander-ctl", args);
        tool.waitForFinished();
        return std::pair{tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput() +
                                                            tool.readAllStandardError())
                                              .trimmed()};
    };

    // A bad file is refused with the reason; the server keeps its radio and serves on.
    writeConfig("radio = hamlib\nmodel = seven\n");
    const auto [badCode, badText] = ctl({QStringLiteral("reload")});
    QCOMPARE(badCode, 1);
    QVERIFY2(badText.startsWith(QStringLiteral("settings not applied, the radio stays: ")) &&
                 badText.endsWith(QStringLiteral("civ-commander.conf:2: bad value for model: "
                                                 "\"seven\" (1 to 999999)")),
             qPrintable(badText));
    QCOMPARE(server.state(), QProcess::Running);
    QCOMPARE(ctl({QStringLiteral("freq"), QStringLiteral("7074000")}).first, 0);
    QTRY_COMPARE(freq.text(), QStringLiteral("7.074000"));

    // A good one switches the radio; clients keep their conversations and follow it.
    writeConfig("radio = hamlib\nmodel = 1\n");
    const auto [code, text] = ctl({QStringLiteral("reload")});
    QCOMPARE(text, QStringLiteral("radio: hamlib model 1\nrigctl: not serving: off\nnote: the "
                                  "server's command line sets poll-ms, over the file"));
    QCOMPARE(code, 0);
    QTRY_COMPARE(freq.text(), QStringLiteral("145.000000"));
    QTRY_COMPARE(mode.text(), QStringLiteral("FM"));
    QCOMPARE(freq.closes(), 0);
    // Both conversations are this program's.
    QTRY_COMPARE(ctl({QStringLiteral("status")}).second,
                 QStringLiteral("radio: hamlib model 1\nanswers: yes\nconversations: 2\n"
                                "program: test_rigprocess (%1)\nrigctl: not serving: off")
                     .arg(QCoreApplication::applicationPid()));
    QCOMPARE(ctl({QStringLiteral("reload")}).second,
             QStringLiteral("radio: hamlib model 1 (unchanged)\nrigctl: not serving: off\n"
                            "note: the server's command line "
                            "sets poll-ms, over the file"));
    QCOMPARE(ctl({QStringLiteral("quit")}).first, 0);
    QVERIFY(server.waitForFinished());
}

void TestRigProcess::badSettingsStopTheStart_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArrayList>("messages");
    QTest::newRow("bad radio in the file")
        << QByteArray("radio = fm\n") << QStringList() << QByteArrayList{"bad value for radio"};
    QTest::newRow("line without value")
        << QByteArray("# ok\nmodel\n") << QStringList() << QByteArrayList{"civ-commander.conf:2:"};
    QTest::newRow("several bad lines, each named")
        << QByteArray("radio = fm\n# fine\nmodel = seven\nlog = loud\n") << QStringList()
        << QByteArrayList{"civ-commander.conf:1: bad value for radio",
                          "civ-commander.conf:3: bad value for model",
                          "civ-commander.conf:4: unknown setting or value: log = loud"};
    QTest::newRow("poll interval too short")
        << QByteArray() << QStringList{"--poll-ms", "5"} << QByteArrayList{"bad value for poll-ms"};
    QTest::newRow("speed too slow for any radio")
        << QByteArray("speed = 110\n") << QStringList() << QByteArrayList{"bad value for speed"};
    QTest::newRow("unknown option")
        << QByteArray() << QStringList{"--colour"} << QByteArrayList{"Unknown option 'colour'"};
    QTest::newRow("unknown topic") << QByteArray() << QStringList{"Commander", "Other"}
                                   << QByteArrayList{"unexpected arguments: Commander Other"};
    QTest::newRow("rigctl port out of range")
        << QByteArray("rigctl-port = 70000\n") << QStringList()
        << QByteArrayList{"bad value for rigctl-port: \"70000\" (0 to 65535)"};
    QTest::newRow("rigctl address by name")
        << QByteArray() << QStringList{"--rigctl-address", "localhost"}
        << QByteArrayList{"bad value for rigctl-address: \"localhost\" (an IP address"};
    QTest::newRow("rigctl neither on nor off")
        << QByteArray("rigctl = maybe\n") << QStringList()
        << QByteArrayList{"unknown setting or value: rigctl = maybe"};
}

void TestRigProcess::badSettingsStopTheStart()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, args);
    QFETCH(QByteArrayList, messages);
    if (!config.isEmpty())
        writeConfig(config);
    QProcess server;
    start(server, "civ-commander", args);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.exitCode(), 2);
    const QByteArray error = server.readAllStandardError();
    for (const QByteArray& message : messages)
        QVERIFY2(error.contains(message), error.constData());
}

void TestRigProcess::configThatIsNoRegularFileIsRefused_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("why");
    QTest::newRow("FIFO") << true << "not a regular file";
    QTest::newRow("2 MiB") << false << "larger than 1024 KiB";
}

// Read without blocking and within a size: a FIFO or a huge file in the config file's place
// is refused at once, and the server serves on with its radio.
void TestRigProcess::configThatIsNoRegularFileIsRefused()
{
    QFETCH(bool, fifo);
    QFETCH(QString, why);
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());
    const QString path = m_environment->configDir() + "/vandrel/civ-commander.conf";
    QVERIFY(QDir().mkpath(m_environment->configDir() + "/vandrel"));
    // In place of the file the test began with.
    QVERIFY(QFile::remove(path));
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(2 * 1024 * 1024));
    }
    const ControlClient::Answer answer = ControlClient::request({QStringLiteral("reload")}, 5000);
    QCOMPARE(answer.text, QStringLiteral("settings not applied, the radio stays: cannot read ") +
                              path + QStringLiteral(": ") + why);
    QVERIFY(!answer.ok);
    RigItemClient freq(uiTopic, freqItem);
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
}

// Quiet means errors only, hamlib's own messages too, whatever the radio: steps are checked
// against hamlib's modes also for the simulated transceiver.
void TestRigProcess::quietServerSaysNothing()
{
    QProcess server;
    start(server, "civ-commander",
          {QStringLiteral("--quiet"), QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());
    QVERIFY(ControlClient::request({QStringLiteral("mode"), QStringLiteral("LSB")}).ok);
    QVERIFY(ControlClient::request({QStringLiteral("steps"), QStringLiteral("M CW")}).ok);
    QVERIFY(ControlClient::request({QStringLiteral("quit")}).ok);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.readAllStandardError(), QByteArray());
}

void TestRigProcess::logWhereItIsRead_data()
{
    QTest::addColumn<bool>("stderrNowhere");
    QTest::newRow("stderr read by someone") << false;
    QTest::newRow("stderr to /dev/null, as Vandrel starts it") << true;
}

// Started without anyone to read stderr, the server logs to a file under XDG_STATE_HOME.
void TestRigProcess::logWhereItIsRead()
{
    QFETCH(bool, stderrNowhere);
    QProcess server;
    if (stderrNowhere)
        server.setStandardErrorFile(QProcess::nullDevice());
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());
    QVERIFY(ControlClient::request({QStringLiteral("quit")}).ok);
    QVERIFY(server.waitForFinished());
    QFile file(qEnvironmentVariable("XDG_STATE_HOME") + "/vandrel/civ-commander.log");
    const QByteArray logged = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray said = server.readAllStandardError();
    const QByteArray& where = stderrNowhere ? logged : said;
    QVERIFY2(where.contains("civ-commander: note: serving \"CI-V Commander\"\n") &&
                 where.endsWith("civ-commander: note: stopped\n"),
             logged + said);
    QCOMPARE(stderrNowhere ? said : logged, QByteArray());
}

// The soft limit of open files goes up to the hard one, and the conversations are capped
// below it: connections beyond are refused, said once, and the service stays.
void TestRigProcess::descriptorsLimitTheConversations()
{
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")}, {100, 128});
    QTRY_VERIFY(serving());
    QCOMPARE(descriptorLimits(server.processId()), QStringList({"128", "128"}));
    const int cap = DescriptorLimit::conversationsFor(128);
    std::vector<std::unique_ptr<DdeClientConnection>> open;
    int refused = 0;
    for (int i = 0; i < cap + 10; ++i) {
        if (auto connection = openConversation())
            open.push_back(std::move(connection));
        else
            ++refused;
    }
    QCOMPARE(int(open.size()), cap);
    QCOMPARE(refused, 10);
    open.clear();
    QTRY_VERIFY(openConversation());
    QVERIFY(ControlClient::request({QStringLiteral("quit")}).ok);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.readAllStandardError().count("conversations open, refusing new ones"), 1);
}

// hamlib's network protocol beside the DDE service: where it listens and who is connected in
// the status, a program's change in Vandrel's item, switched off by a reload.
void TestRigProcess::rigctlServesBesideTheService()
{
    writeConfig("rigctl = on\nrigctl-port = 0\n");
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());
    RigItemClient freq(uiTopic, freqItem);
    QTRY_COMPARE(freq.text(), QStringLiteral("14.074000"));
    // The listener's line, after the lines of the programs that hold conversations.
    const auto listenerLine = [] {
        const QStringList lines =
            ControlClient::request({QStringLiteral("status")}).text.split(u'\n');
        return lines.filter(QRegularExpression(QStringLiteral("^rigctl: "))).value(0);
    };
    const QString listener = listenerLine();
    QVERIFY2(listener.startsWith(QStringLiteral("rigctl: 127.0.0.1:")), qPrintable(listener));

    QProcess rigctl;
    rigctl.start(TestEnvironment::hostProgram(QStringLiteral("rigctl")),
                 {QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"), listener.mid(8),
                  QStringLiteral("F"), QStringLiteral("7074000"), QStringLiteral("f")});
    QVERIFY(rigctl.waitForFinished());
    QCOMPARE(rigctl.readAllStandardOutput(), QByteArray("7074000\n"));
    QTRY_COMPARE(freq.text(), QStringLiteral("7.074000"));

    writeConfig("rigctl = off\n");
    QVERIFY(ControlClient::request({QStringLiteral("reload")}).ok);
    QCOMPARE(listenerLine(), QStringLiteral("rigctl: not serving: off"));
    QVERIFY(ControlClient::request({QStringLiteral("quit")}).ok);
    QVERIFY(server.waitForFinished());
    QVERIFY(server.readAllStandardError().contains(
        "rigctl: serving hamlib's network protocol on 127.0.0.1:"));
}

// A stop while a program has the transmitter keyed: the station does not stay on the air,
// whatever else waited for the radio.
void TestRigProcess::stopUnkeysWhatAProgramKeyed()
{
    writeConfig("rigctl = on\nrigctl-port = 0\n");
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());
    QString listener;
    QTRY_VERIFY((listener = ControlClient::request({QStringLiteral("status")})
                                .text.section(QStringLiteral("rigctl: "), 1)
                                .section(u'\n', 0, 0))
                    .contains(u':'));
    QTcpSocket program;
    program.connectToHost(QHostAddress::LocalHost, listener.section(u':', -1).toUShort());
    QVERIFY(program.waitForConnected());
    program.write("T 1\n");
    QByteArray answer;
    QTRY_COMPARE(answer += program.readAll(), QByteArray("RPRT 0\n"));
    server.terminate();
    QVERIFY(server.waitForFinished());
    const QByteArray said = server.readAllStandardError();
    QVERIFY2(said.contains("before stopping: unkeying the transmitter\n"), said.constData());
}

// The service's socket gone for good: the server exits with an error, so that the user's
// service manager starts it again.
void TestRigProcess::lostServiceEndsWithAnError()
{
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());
    const QString dir = m_environment->runtimeDir() + "/vandrel-dde";
    QVERIFY(QFile::remove(dir + "/ci-v%20commander.sock"));
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    const bool finished = server.waitForFinished();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(finished);
    QCOMPARE(server.exitCode(), 1);
    QVERIFY(server.readAllStandardError().contains("lost the service"));
}

// Clients sending executes as fast as they can: the server still answers its control socket
// and its service, and a stop ends it at once, dropping what waits and saying how many.
void TestRigProcess::aFloodLeavesTheServerServing()
{
    QProcess server;
    start(server, "civ-commander", {QStringLiteral("--seed"), QStringLiteral("1")});
    QTRY_VERIFY(serving());
    std::vector<std::unique_ptr<DdeClientConnection>> flooding;
    for (int client = 0; client < 10; ++client) {
        flooding.push_back(openConversation());
        QVERIFY(flooding.back());
        for (int i = 0; i < 2000; ++i)
            flooding.back()->post(DdeMessageType::Execute,
                                  {"000seqindex" + QByteArray::number(i % 9) + '\0'});
    }

    QVERIFY(ControlClient::request({QStringLiteral("help")}).ok);
    QVERIFY(openConversation());
    server.terminate();
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    const QString said = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(QRegularExpression(QStringLiteral("^civ-commander: note: stopped; dropped [1-9][0-9]* "
                                               "commands that waited for the radio$"),
                                QRegularExpression::MultilineOption)
                 .match(said)
                 .hasMatch(),
             qPrintable(said.right(1000)));
}

void TestRigProcess::stopLeavesASilentRadioBehind()
{
    // A network radio that takes the connection and never answers: hamlib waits for it for
    // many seconds, or minutes where the connection itself hangs.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QProcess server;
    start(server, "civ-commander",
          {QStringLiteral("--radio"), QStringLiteral("hamlib"), QStringLiteral("--model"),
           QStringLiteral("2"), QStringLiteral("--device"),
           QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())});
    QTRY_VERIFY(serving());
    QTRY_VERIFY(silent.hasPendingConnections());

    server.terminate();
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    const QString said = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("civ-commander: warning: the radio did not end its "
                                          "exchange within 2 s; not waiting\n"
                                          "civ-commander: note: stopped\n")),
             qPrintable(said));
}

QTEST_GUILESS_MAIN(TestRigProcess)
#include "test_rigprocess.moc"
