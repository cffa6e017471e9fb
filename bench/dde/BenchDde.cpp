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
#include "ServerThread.h"
#include "SocketPairFloor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
constexpr int kBinds = 2000;
constexpr int kRoundTripsPerBind = 3;
constexpr int kRoundTrips = kBinds * kRoundTripsPerBind;
// Runs of each kind, interleaved; the median counts, so a busy moment on the machine does not.
constexpr int kRuns = 5;

double clientItemMicroseconds()
{
    ServerThread server(QStringLiteral("Bench Service"));
    bool listening = false;
    server.runBlocking([&listening](DdeServer& dde) {
        dde.setValue(QStringLiteral("Topic"), QStringLiteral("Item"), "14.074000");
        listening = dde.listen();
    });
    if (!listening)
        return -1;
    TDdeClientConv conv;
    TDdeClientItem item;
    item.setDdeConv(&conv);
    if (!conv.SetLink(QStringLiteral("Bench Service"), QStringLiteral("Topic")))
        return -1;
    item.setDdeItem(QStringLiteral("Item"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kBinds; ++i)
        item.setDdeItem(QStringLiteral("Item"));
    const double result = double(timer.nsecsElapsed()) / 1000.0 / kRoundTrips;
    return item.Text() == QStringLiteral("14.074000") ? result : -1;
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
        // A request frame and its data reply are about this size.
        raw.append(socketPairMicroseconds(
            kRoundTrips, int(DdeFrame{DdeMessageType::Request, 1, {"Item"}}.encode().size())));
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
