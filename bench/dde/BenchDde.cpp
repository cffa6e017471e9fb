// Cost of one synchronous DDE round trip through TDdeClientItem, against the cost of the
// bare transport: a message echoed over an AF_UNIX socketpair by a second thread.
//
// (a) Binding an item that is already bound makes three synchronous round trips (advise stop,
//     advise start, request), each waiting in a local event loop; the server runs in its own
//     thread, as the rig-control program runs in its own process.
// (b) The same number of round trips over a socketpair, blocking reads and writes.
#include "DdeClientConv.h"
#include "DdeClientItem.h"
#include "DdeFrame.h"
#include "DdeServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kBinds = 2000;
constexpr int kRoundTripsPerBind = 3;
constexpr int kRoundTrips = kBinds * kRoundTripsPerBind;
// Runs of each kind, interleaved; the median counts, so a busy moment on the machine does not.
constexpr int kRuns = 5;

double clientItemMicroseconds()
{
    QThread serverThread;
    serverThread.start();
    auto* server = new DdeServer(QStringLiteral("Bench Service"));
    server->moveToThread(&serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(
        server,
        [server, &listening] {
            server->setValue(QStringLiteral("Topic"), QStringLiteral("Item"), "14.074000");
            listening = server->listen();
        },
        Qt::BlockingQueuedConnection);
    double result = -1;
    if (listening) {
        TDdeClientConv conv;
        TDdeClientItem item;
        item.setDdeConv(&conv);
        if (conv.SetLink(QStringLiteral("Bench Service"), QStringLiteral("Topic"))) {
            item.setDdeItem(QStringLiteral("Item"));
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kBinds; ++i)
                item.setDdeItem(QStringLiteral("Item"));
            result = double(timer.nsecsElapsed()) / 1000.0 / kRoundTrips;
            if (item.Text() != QStringLiteral("14.074000"))
                result = -1;
        }
    }
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return result;
}

bool readFully(int fd, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

double socketPairMicroseconds()
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // A request frame and its data reply are about this size.
    const QByteArray message = DdeFrame{DdeMessageType::Request, 1, {"Item"}}.encode();
    const size_t size = size_t(message.size());
    std::thread echo([fd = pair[1], size] {
        QByteArray buffer(qsizetype(size), '\0');
        while (readFully(fd, buffer.data(), size))
            if (write(fd, buffer.constData(), size) != ssize_t(size))
                return;
    });
    QByteArray reply(qsizetype(size), '\0');
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (int i = 0; i < kRoundTrips && ok; ++i)
        ok = write(pair[0], message.constData(), size) == ssize_t(size) &&
             readFully(pair[0], reply.data(), size);
    const double result = double(timer.nsecsElapsed()) / 1000.0 / kRoundTrips;
    close(pair[0]);
    echo.join();
    close(pair[1]);
    return ok ? result : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication app(argc, argv);
    QList<double> client;
    QList<double> raw;
    for (int run = 0; run < kRuns; ++run) {
        client.append(clientItemMicroseconds());
        raw.append(socketPairMicroseconds());
        if (client.last() < 0 || raw.last() < 0) {
            std::fprintf(stderr, "bench_dde: a round trip failed\n");
            return 1;
        }
    }
    const double a = median(client);
    const double b = median(raw);
    std::printf("dde round trips: %d per run, median of %d runs\n", kRoundTrips, kRuns);
    std::printf("(a) TDdeClientItem round trip:  %7.2f us\n", a);
    std::printf("(b) socketpair echo round trip: %7.2f us\n", b);
    std::printf("ratio a/b: %.2f (target at most 3)\n", a / b);
    return 0;
}
