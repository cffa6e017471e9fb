/*
 * Checks what lies beneath the conversations: how a service name becomes a socket path in a
 * private directory, who may connect, that one server holds a service, and how server and listener
 * cope with full places, spent descriptors, a deleted socket file and slow clients. The tests use
 * real Unix sockets, and server and clients mostly share one thread, so what the server does shows
 * only once the event loop has run. cleanup() removes the private directory, so each test has to
 * bring it into being again.
 */
#include "ChildProcess.h"
#include "DdeClientConnection.h"
#include "DdeListener.h"
#include "DdeServer.h"
#include "DdeSocketPath.h"
#include "PeerCredentials.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
const QString kService = QStringLiteral("CI-V Commander");
const QString kTopic = QStringLiteral("DDEServer");

// Gives null when the open fails, so a refusal can be tested as a plain false. A result that is
// not stored closes its conversation at the end of the statement.
std::unique_ptr<DdeClientConnection> openConversation()
{
    auto connection = std::make_unique<DdeClientConnection>([](const QByteArray&) {}, [] {});
    if (!connection->open(kService, kTopic))
        connection.reset();
    return connection;
}

// A client socket connected to path, or -1.
int connectTo(const QString& path)
{
    // Zeroed first, so the bytes behind the path are defined although the whole structure is
    // passed on.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Succeeds as soon as the kernel has queued the connection; the listener need not have
    // accepted it. The result is also -1 when socket() finds no free descriptor, which
    // outOfDescriptors() uses to end its loop.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int highestDescriptor()
{
    int highest = 0;
    // QDir::System is needed to list entries that lead to sockets and pipes, which are not regular
    // files.
    for (const QString& entry : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
        highest = std::max(highest, entry.toInt());
    return highest;
}
} // namespace

class TestDdeTransport : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

    // Spelled out here instead of asking DdeSocketPath, so that the tests check its answer against
    // a separate one.
    QString privateDir() const { return m_env.runtimeDir() + "/vandrel-dde"; }

private slots:
    void cleanup() { QDir(privateDir()).removeRecursively(); }

    void stem_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("stem");
        QTest::newRow("blank and case") << "CI-V Commander"
                                        << "ci-v%20commander";
        // Dots and slashes are escaped, so a service name cannot lead out of the socket directory.
        QTest::newRow("path escape") << "../../etc/x"
                                     << "%2E%2E%2F%2E%2E%2Fetc%2Fx";
        // Escaping the percent sign keeps names apart: "a%20" gives "a%2520", while "a" with a
        // blank gives "a%20".
        QTest::newRow("percent itself") << "a%20"
                                        << "a%2520";
        // The capitals, bytes 0xC4 and 0xD6, fold to 0xE4 and 0xF6 before they are escaped, so
        // folding is not limited to ASCII.
        QTest::newRow("ANSI letters fold") << "\u00c4\u00d6"
                                           << "%E4%F6";
        // Unicode case folding would turn the micro sign into the Greek letter mu, which has no
        // byte in the ANSI set; the sign keeps its own byte 0xB5.
        QTest::newRow("no lower case in ANSI") << "\u00b5"
                                               << "%B5";
    }

    void stem()
    {
        QFETCH(QString, service);
        QFETCH(QString, stem);
        QCOMPARE(DdeSocketPath::stem(service), stem);
    }

    // Long names become a digest that fits a socket address and still ignores case.
    void longStem()
    {
        // Ends in a capital outside ASCII, so the comparison with the lower-case name also covers
        // such letters in the digest.
        const QString name = QString(200, 'N') + " \u00c4";
        const QString stem = DdeSocketPath::stem(name);
        QVERIFY(stem.startsWith('+'));
        // The plus sign and 32 characters, however long the name is.
        QCOMPARE(stem.size(), 33);
        QCOMPARE(DdeSocketPath::stem(name.toLower()), stem);
        QVERIFY(DdeSocketPath::stem(name + "x") != stem);
        QString error;
        QVERIFY(!DdeSocketPath::socketPath(name, &error).isEmpty());
    }

    void directoryIsPrivate()
    {
        QString error;
        // cleanup() has removed the directory after earlier tests, so this call has to create it.
        QCOMPARE(DdeSocketPath::directory(&error), privateDir());
        struct stat info {
        };
        // lstat looks at the entry itself; stat would follow a symlink and report its target.
        QCOMPARE(lstat(QFile::encodeName(privateDir()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(DdeSocketPath::socketPath("CI-V Commander", &error),
                 privateDir() + "/ci-v%20commander.sock");
    }

    void unsafeDirectoryRefused_data()
    {
        QTest::addColumn<bool>("symlink");
        QTest::newRow("symlink to a folder") << true;
        QTest::newRow("folder open to others") << false;
    }

    void unsafeDirectoryRefused()
    {
        QFETCH(bool, symlink);
        const QByteArray path = QFile::encodeName(privateDir());
        if (symlink) {
            const QByteArray target = QFile::encodeName(m_env.root() + "/elsewhere");
            // The target has the right mode, so the symlink is the only reason to refuse.
            QCOMPARE(mkdir(target.constData(), 0700), 0);
            QCOMPARE(::symlink(target.constData(), path.constData()), 0);
        } else {
            QCOMPARE(mkdir(path.constData(), 0700), 0);
            // The mode is set by chmod because the umask could take bits away from the one given
            // to mkdir.
            QCOMPARE(chmod(path.constData(), 0755), 0);
        }
        QString error;
        QVERIFY(DdeSocketPath::directory(&error).isEmpty());
        QVERIFY(!error.isEmpty());
        // The server must stop at the same refusal and pass on a reason, not fall back to another
        // place.
        DdeServer server("CI-V Commander");
        QVERIFY(!server.listen());
        QVERIFY(!server.errorString().isEmpty());
        // Removes the symlink and not its target. On a real folder unlink fails, and cleanup()
        // removes that one.
        unlink(path.constData());
    }

    // Without a usable runtime directory the sockets go to a private folder in /tmp.
    void fallbackDirectory_data()
    {
        QTest::addColumn<QByteArray>("runtime");
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("relative") << QByteArray("run/user");
        QTest::newRow("missing") << QByteArray("/nonexistent/vandrel");
    }

    void fallbackDirectory()
    {
        QFETCH(QByteArray, runtime);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // A null array stands for an unset variable, which is not the same as one set to an empty
        // value.
        if (runtime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);
        QString error;
        const QString dir = DdeSocketPath::directory(&error);
        // Restored before the first check, because a failing QCOMPARE leaves the function and
        // would pass the changed variable on to later tests.
        qputenv("XDG_RUNTIME_DIR", saved);
        // /tmp is shared between users, so the user id in the name gives each their own folder.
        QCOMPARE(dir, QString("/tmp/vandrel-dde-%1").arg(geteuid()));
        struct stat info {
        };
        QCOMPARE(lstat(QFile::encodeName(dir).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }

    void peerCredentials()
    {
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // This process made both ends, so the peer is its own effective user.
        QCOMPARE(PeerCredentials::peerUid(pair[0]), std::optional<uid_t>(geteuid()));
        QVERIFY(PeerCredentials::isSameUser(pair[1]));
        close(pair[0]);
        close(pair[1]);

        int pipeEnds[2];
        // A pipe has no peer credentials. An unknown peer must count as another user, and so must
        // an invalid descriptor.
        QCOMPARE(pipe2(pipeEnds, O_CLOEXEC), 0);
        QCOMPARE(PeerCredentials::peerUid(pipeEnds[0]), std::nullopt);
        QVERIFY(!PeerCredentials::isSameUser(pipeEnds[0]));
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        QVERIFY(!PeerCredentials::isSameUser(-1));
    }

    // One server per service and user; names compare without case; the name is free again
    // once the first server closes.
    void singleInstance()
    {
        DdeServer first("CI-V Commander");
        QVERIFY(first.listen());
        DdeServer second("ci-v COMMANDER");
        QVERIFY(!second.listen());
        QVERIFY(!second.isListening());
        QVERIFY(!second.errorString().isEmpty());
        first.close();
        // A server whose listen() failed can try again; the failure leaves nothing behind that
        // blocks it.
        QVERIFY(second.listen());
    }

    // Servers of one service started at the same moment in several processes: exactly one
    // listens.
    void singleInstanceRace()
    {
        // Separate processes are needed, since objects in one thread would try one after the other
        // and not race.
        std::vector<std::unique_ptr<QProcess>> probes;
        for (int i = 0; i < 4; ++i) {
            probes.push_back(std::make_unique<ChildProcess>());
            probes.back()->start(LISTEN_PROBE, {"CI-V Commander"});
        }
        int listening = 0;
        // The probes' input stays open until each has reported, which keeps the winner holding the
        // service. Letting the first one end early would free the name, and a later probe could
        // rightly listen too, making the count 2.
        for (const auto& probe : probes) {
            QVERIFY(probe->waitForReadyRead(10000));
            listening += probe->readLine().trimmed() == "1" ? 1 : 0;
        }
        for (const auto& probe : probes) {
            // The end of its input is what tells a probe to finish.
            probe->closeWriteChannel();
            QVERIFY(probe->waitForFinished(10000));
        }
        QCOMPARE(listening, 1);
    }

    // A socket left by a server that died is replaced; one that still answers is not.
    void staleSocket_data()
    {
        QTest::addColumn<bool>("answering");
        QTest::newRow("dead") << false;
        QTest::newRow("answering, without the lock") << true;
    }

    void staleSocket()
    {
        QFETCH(bool, answering);
        QString error;
        // Asking for the path also creates the directory, which both branches need before they can
        // bind in it.
        const QString path = DdeSocketPath::socketPath("CI-V Commander", &error);
        QLocalServer other;
        if (answering) {
            // Made directly, without a DdeServer, so it holds no lock; that it answers is the only
            // sign that the path is in use.
            QVERIFY(other.listen(path));
        } else {
            // Bind a socket file and close it: the file stays, nobody listens on it.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(path).constData(),
                     sizeof address.sun_path);
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            close(fd);
            QVERIFY(QFile::exists(path));
        }
        DdeServer server("CI-V Commander");
        // A leftover file must not keep the service down, but a socket in use must not be taken
        // from its owner.
        QCOMPARE(server.listen(), !answering);
    }

    // Beyond the cap a connection is closed at once, so the client's connect fails cleanly;
    // the open conversations go on, a freed place is taken again, and the refusal is said once.
    void conversationCap()
    {
        DdeServer server(kService);
        server.addTopic(kTopic);
        server.setMaxConversations(2);
        QVERIFY(server.listen());
        std::unique_ptr<DdeClientConnection> first = openConversation();
        const std::unique_ptr<DdeClientConnection> second = openConversation();
        QVERIFY(first && second);
        // ignoreMessage takes up one warning; a second one would reach failOnWarning below and
        // fail the test. So the second refusal has to be silent.
        QTest::ignoreMessage(QtWarningMsg, "dde: 2 conversations open, refusing new ones");
        QTest::failOnWarning(QRegularExpression("refusing new ones"));
        QVERIFY(!openConversation());
        QVERIFY(!openConversation());
        QVERIFY(first->isOpen() && second->isOpen());
        first.reset();
        // The place is free only once the server has noticed the disconnect, so the next open must
        // wait for it.
        QTRY_COMPARE(server.conversationCount(), 1);
        QVERIFY(openConversation());
    }

    // Out of file descriptors, the listener pauses instead of closing, says so once, and takes
    // the connections that waited once descriptors are free again.
    void outOfDescriptors()
    {
        QList<int> accepted;
        // The descriptors passed to the callback belong to the test, which closes them at the end.
        DdeListener listener([&accepted](int fd) { accepted.append(fd); });
        // Lies beside the private directory and not in it, so it does not need that directory to
        // exist.
        const QString path = privateDir() + ".sock";
        QString error;
        QVERIFY2(listener.listen(path, &error), qPrintable(error));
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit low = saved;
        // The limit is one above the highest number allowed. With 20 as the highest in use it
        // becomes 29, which leaves 21 to 28 and any gaps below.
        low.rlim_cur = rlim_t(highestDescriptor() + 9);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        QList<int> clients;
        // Connects until no descriptor is left. The event loop does not run here, so these
        // connections wait in the kernel's queue and none has been accepted yet.
        for (int fd = connectTo(path); fd >= 0; fd = connectTo(path))
            clients.append(fd);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("out of file descriptors, pausing"));
        QTest::failOnWarning(QRegularExpression("out of file descriptors"));
        QElapsedTimer clock;
        clock.start();
        // Polling the clock keeps the event loop running for more than three pauses, so the
        // listener tries repeatedly; a second warning would fail the test.
        QTRY_VERIFY(clock.elapsed() > 3 * DdeListener::kPauseMs); // several tries in vain
        QVERIFY(listener.isListening());
        QVERIFY(QFile::exists(path));
        for (int fd : std::as_const(clients))
            close(fd);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
        // No event loop has run since the clients were closed, so the message cannot come before
        // it is expected.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("accepting connections again"));
        // Connections whose client has already closed can still be accepted from the queue, so the
        // numbers must match.
        QTRY_COMPARE(accepted.size(), clients.size());
        for (int fd : std::as_const(accepted))
            close(fd);
        // Without clients, the comparison above would hold as 0 to 0 and prove nothing.
        QVERIFY(!clients.isEmpty());
    }

    void socketFileRemoved_data()
    {
        QTest::addColumn<bool>("canListen");
        QTest::newRow("listens anew") << true;
        QTest::newRow("cannot listen any more") << false;
    }

    // The socket's file removed: the server listens anew; when it cannot, it closes and says
    // that the service is lost.
    void socketFileRemoved()
    {
        QFETCH(bool, canListen);
        DdeServer server(kService);
        server.addTopic(kTopic);
        QVERIFY(server.listen());
        QSignalSpy lost(&server, &DdeServer::serviceLost);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("was removed; listening anew"));
        QString error;
        const QString path = DdeSocketPath::socketPath(kService, &error);
        QVERIFY(QFile::remove(path));
        const QByteArray dir = QFile::encodeName(privateDir());
        // Mode 0500 forbids new files in the directory, so the server cannot bind again. The event
        // loop has not run since the removal, so the server cannot react before the mode is set.
        if (!canListen)
            QCOMPARE(chmod(dir.constData(), 0500), 0);
        if (canListen) {
            QTRY_VERIFY(QFile::exists(path));
            QVERIFY(openConversation());
        } else {
            QTRY_COMPARE(lost.count(), 1);
            QVERIFY(!server.isListening());
            // cleanup() needs write permission to empty the directory.
            QCOMPARE(chmod(dir.constData(), 0700), 0);
        }
        QCOMPARE(lost.count(), canListen ? 0 : 1);
    }

    // A client gets the transaction time-out to send its connect and to finish each frame it
    // begins; one that idles between whole frames stays.
    void slowClientsAreDisconnected()
    {
        DdeServer server(kService);
        server.addTopic(kTopic);
        QVERIFY(server.listen());
        QString error;
        const QString path = DdeSocketPath::socketPath(kService, &error);
        const QByteArray connect = DdeFrame{
            DdeMessageType::Connect,
            1,
            {QByteArray(1, char(DdeFrame::kVersion)), "CI-V Commander",
             "DDEServer"}}.encode();
        const QByteArray request = DdeFrame{DdeMessageType::Request, 2, {"RadioMode"}}.encode();
        // Three ways to stall: nothing sent, a connect cut after its length word and type, and a
        // whole connect followed by 6 bytes of a request. The last shows that the limit still
        // applies once a conversation is open.
        const QByteArray sends[] = {QByteArray(), connect.left(5), connect + request.left(6)};
        std::vector<std::unique_ptr<QLocalSocket>> slow;
        for (const QByteArray& bytes : sends) {
            slow.push_back(std::make_unique<QLocalSocket>());
            slow.back()->connectToServer(path);
            // The kernel completes the connect, so this wait works although the server shares the
            // thread and has not accepted yet.
            QVERIFY(slow.back()->waitForConnected());
            slow.back()->write(bytes);
            // One expected warning per slow client; a client that was not dropped would leave one
            // unmet and fail the test.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ending the conversation"));
        }
        QLocalSocket idle;
        idle.connectToServer(path);
        QVERIFY(idle.waitForConnected());
        // A complete connect and then silence: no frame is left unfinished, so no time-out may
        // apply.
        idle.write(connect);
        for (const auto& socket : slow)
            QTRY_COMPARE(socket->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(idle.state(), QLocalSocket::ConnectedState);
        // The count proves that the idle client is still served, which the state of its own socket
        // might show only later.
        QCOMPARE(server.conversationCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDdeTransport)
#include "test_ddetransport.moc"
