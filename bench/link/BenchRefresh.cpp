// End-to-end cost of one frequency notification: from the server's change until both
// refreshes are on screen, the frequency request and the three transactions of the mode
// re-bind included; against the floor of the same number of round trips over a bare
// AF_UNIX socketpair echoed by a second thread.
#include "DDEC.h"
#include "LEDMeter.h"
#include "ServerThread.h"
#include "SocketPairFloor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
constexpr int kNotifications = 2000;
// The frequency request, then advise stop, advise start and request of the mode item.
constexpr int kRoundTripsPerNotification = 4;
constexpr int kRuns = 5;
const QString kUi = QStringLiteral("CIV_CommanderUI");
const QString kServer = QStringLiteral("DDEServer");

// The default of -1 marks a failed run, which main() recognises by its sign.
struct Figures {
    double microseconds = -1; // per notification
    int refreshes = 0;
};

Figures notificationMicroseconds()
{
    ServerThread server(QStringLiteral("CI-V Commander"));
    bool listening = false;
    // The values are set and the socket opened on the server's thread. The result comes back
    // through a captured reference and is read straight after, so this call has to block.
    server.runBlocking([&listening](DdeServer& dde) {
        dde.setValue(kUi, QStringLiteral("FreqDisplay"), "14.000000");
        dde.setValue(kServer, QStringLiteral("RadioMode"), "USB");
        dde.setValue(kServer, QStringLiteral("RadioSMeter"), "0.5");
        dde.setValue(kServer, QStringLiteral("RadioSMeterString"), "S9");
        dde.setValue(kServer, QStringLiteral("DDECommand"), QByteArray());
        listening = dde.listen();
    });
    if (!listening)
        return {};
    // Declared before the link, which is given their addresses, so they are destroyed after it.
    QLabel mode;
    QLabel frequency;
    QLabel smeter;
    TLEDMeter bar;
    TDDECommander link({&mode, &frequency, &smeter, &bar});
    int refreshes = 0;
    // Both items add to one counter, so a notification that refreshes each of them once counts as
    // two.
    QObject::connect(link.FreqItem, &TDdeClientItem::OnChange, [&] { ++refreshes; });
    QObject::connect(link.RadioModeItem, &TDdeClientItem::OnChange, [&] { ++refreshes; });
    refreshes = 0;
    QElapsedTimer timer;
    timer.start();
    // Counting starts at 1 because the server already holds 14.000000: the first value has to
    // differ, or the wait below could end at once. The number is padded to six digits, so 2000
    // gives 14.002000.
    for (int i = 1; i <= kNotifications; ++i) {
        const QByteArray value = "14." + QByteArray::number(i).rightJustified(6, '0');
        // The value is captured by copy, since the lambda runs later on the server's thread.
        server.post(
            [value](DdeServer& dde) { dde.setValue(kUi, QStringLiteral("FreqDisplay"), value); });
        const QString shown = QString::fromLatin1(value) + QStringLiteral(" MHz");
        // The next change is posted only after this one is shown, so changes never overlap and the
        // total divided by their number is the time of one. The loop sleeps between events instead
        // of spinning.
        while (frequency.text() != shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return {double(timer.nsecsElapsed()) / 1000.0 / kNotifications, refreshes};
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir runtime;
    QTemporaryDir emptyPath;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // With an empty directory as PATH, the link cannot find a program there to start.
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<double> notification;
    QList<double> floor;
    int refreshes = 0;
    // Link and floor take turns, so a slow spell of the machine tends to affect both sides of the
    // ratio.
    for (int run = 0; run < kRuns; ++run) {
        const Figures figures = notificationMicroseconds();
        notification.append(figures.microseconds);
        // Keeps the count of the last run only, while the times are medians over all runs.
        refreshes = figures.refreshes;
        // The helper's figure is for one round trip, so it is multiplied by four to match one
        // notification: 2 us each makes a floor of 8 us. A negative failure value stays negative
        // and is still caught below.
        floor.append(kRoundTripsPerNotification *
                     socketPairMicroseconds(kNotifications * kRoundTripsPerNotification, 32));
        if (notification.last() < 0 || floor.last() < 0) {
            std::fprintf(stderr, "bench_refresh: a run failed\n");
            return 1;
        }
    }
    const double a = median(notification);
    const double b = median(floor);
    std::printf("frequency notifications: %d per run, median of %d runs\n", kNotifications, kRuns);
    std::printf("refreshes per notification: %.2f\n", double(refreshes) / kNotifications);
    // Changes run one after another, so the rate is the inverse of the time: 200 us each makes
    // 5000 a second.
    std::printf("(a) one notification, both refreshes: %7.2f us = %.0f notifications/s "
                "(target at least 5000)\n",
                a, 1e6 / a);
    std::printf("(b) floor, %d socketpair round trips:  %7.2f us\n", kRoundTripsPerNotification, b);
    std::printf("ratio a/b: %.2f (target at most 3)\n", a / b);
    return 0;
}
