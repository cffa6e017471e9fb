#include "DdeServiceProbe.h"
#include "LocalStream.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    return address;
}

// A socket bound at path; listening with the given backlog, or closed again when it is < 0.
int bindAt(const QString& path, int backlog)
{
    const sockaddr_un address = addressOf(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return -1;
    if (backlog >= 0 && listen(fd, backlog) == 0)
        return fd;
    close(fd);
    return -1;
}

// Connects clients without accepting them until the listener's backlog is full.
QList<int> fillBacklog(const QString& path)
{
    const sockaddr_un address = addressOf(path);
    QList<int> clients;
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        clients.append(fd);
    }
    return clients;
}
} // namespace

class TestLocalStream : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path() const { return m_dir.filePath("s.sock"); }

private slots:
    void cleanup() { QFile::remove(path()); }

    void connectNow_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("backlog");
        QTest::addColumn<LocalStream::State>("state");
        QTest::newRow("listening") << "s.sock" << 4 << LocalStream::State::Connected;
        QTest::newRow("no file") << "" << 4 << LocalStream::State::Unconnected;
        QTest::newRow("nobody listens") << "s.sock" << -1 << LocalStream::State::Unconnected;
        QTest::newRow("path too long") << QString(200, 'x') << 4 << LocalStream::State::Unconnected;
    }

    // A connect that the kernel settles at once: connected, or unconnected with no descriptor.
    void connectNow()
    {
        QFETCH(QString, target);
        QFETCH(int, backlog);
        QFETCH(LocalStream::State, state);
        const int listener = bindAt(path(), backlog);
        LocalStream stream;
        stream.connectTo(target.isEmpty() ? m_dir.filePath("absent.sock") : m_dir.filePath(target));
        QCOMPARE(stream.state(), state);
        QCOMPARE(stream.descriptor() >= 0, state == LocalStream::State::Connected);
        if (listener >= 0)
            close(listener);
    }

    void backlogFull_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a place frees up") << true;
        QTest::newRow("the listener goes away") << false;
    }

    // A listener whose backlog is full puts the connect off: the stream stays Connecting (the
    // service still counts as served) and connects once a place is free, or fails when the
    // listener goes away.
    void backlogFull()
    {
        QFETCH(bool, accepted);
        int listener = bindAt(path(), 0);
        QVERIFY(listener >= 0);
        const QList<int> waiting = fillBacklog(path());
        QVERIFY(!waiting.isEmpty());
        LocalStream stream;
        QSignalSpy connected(&stream, &LocalStream::connected);
        QSignalSpy failed(&stream, &LocalStream::failed);
        stream.connectTo(path());
        QCOMPARE(stream.state(), LocalStream::State::Connecting);
        QVERIFY(DdeServiceProbe::answers(path()));
        int taken = -1;
        if (accepted) {
            taken = accept(listener, nullptr, nullptr);
        } else {
            close(listener);
            listener = -1;
        }
        QSignalSpy& settled = accepted ? connected : failed;
        QVERIFY(settled.wait());
        QCOMPARE(connected.count() + failed.count(), 1);
        QCOMPARE(stream.isConnected(), accepted);
        for (int fd : waiting)
            close(fd);
        for (int fd : {taken, listener})
            if (fd >= 0)
                close(fd);
    }

    void peerGone_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("before the write") << false;
        QTest::newRow("while bytes are queued") << true;
    }

    // Writing to a peer that went away fails once, leaves the stream unconnected and never
    // raises SIGPIPE (which would end this test program).
    void peerGone()
    {
        QFETCH(bool, queued);
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        LocalStream stream;
        stream.adopt(pair[0]);
        QSignalSpy failed(&stream, &LocalStream::failed);
        const QByteArray big(4 * 1024 * 1024, 'x');
        if (queued) {
            QVERIFY(stream.write(big));
            QVERIFY(stream.bytesToWrite() > 0);
        }
        close(pair[1]);
        if (queued) {
            QVERIFY(failed.wait());
        } else {
            QVERIFY(!stream.write(big));
        }
        QCOMPARE(failed.count(), queued ? 1 : 0);
        QCOMPARE(stream.state(), LocalStream::State::Unconnected);
        QCOMPARE(stream.bytesToWrite(), 0);
        QVERIFY(!stream.write("more"));
    }

    // What the peer sent before it closed is read; then the stream is unconnected.
    void readUntilClosed()
    {
        int pair[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        LocalStream stream;
        stream.adopt(pair[0]);
        QCOMPARE(::write(pair[1], "hello", 5), 5);
        close(pair[1]);
        QSignalSpy ready(&stream, &LocalStream::readyRead);
        QVERIFY(ready.wait());
        QCOMPARE(stream.read(3), QByteArray("hel"));
        QCOMPARE(stream.read(64), QByteArray("lo"));
        QVERIFY(stream.isConnected());
        QCOMPARE(stream.read(64), QByteArray());
        QCOMPARE(stream.state(), LocalStream::State::Unconnected);
    }
};

QTEST_GUILESS_MAIN(TestLocalStream)
#include "test_localstream.moc"
