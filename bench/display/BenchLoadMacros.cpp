// Cost of one LoadMacros pass (32 registry reads) over an unchanged registry, and the number of
// repaints it causes, which must be 0.
#include "Ravix.h"
#include "RegistryStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace
{
constexpr int kPasses = 20000;
const QString kSequences =
    QStringLiteral("\\software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences\\");

bool storeSequences()
{
    RegKey key;
    if (RegistryStore::currentUser().createKey(kSequences, RegAccess::AllAccess, key) !=
        RegStatus::Success)
        return false;
    for (int i = 0; i < 16; ++i) {
        const QByteArray index = QByteArray::number(i);
        if (key.setValue(QStringLiteral("SequenceName_%1").arg(i), RegType::Sz,
                         "Preset " + index + '\0') != RegStatus::Success ||
            key.setValue(QStringLiteral("SequenceFunction_%1").arg(i), RegType::Sz,
                         "Runs preset " + index + '\0') != RegStatus::Success)
            return false;
    }
    return true;
}

// Nanoseconds of CPU used by the calling thread alone; only the difference between two calls has a
// meaning.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Counts the paint events of the macro buttons.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The event is passed on, so the button still paints as usual while it is being counted.
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Has to come before the first registry or Qt call, so that the run works in a temporary
    // configuration directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!storeSequences()) {
        std::fprintf(stderr, "bench_loadmacros: cannot write the registry\n");
        return 1;
    }
    TRavix window;
    // Once disabled, this timer cannot fire in the processEvents() calls below and add work of its
    // own.
    window.CHThreadTimer1->setEnabled(false);
    window.show();
    // Delivers the first paints of the new window before the counter is installed; otherwise they
    // would count as repaints.
    QCoreApplication::processEvents();
    PaintCounter counter;
    for (TSpeedButton* button : window.sbMacro)
        button->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = threadCpuNs();
    for (int i = 0; i < kPasses; ++i)
        window.LoadMacros();
    // For example, 1e9 ns over 20000 passes is 50 us per pass, which at one pass a second is 50 /
    // 1e4 = 0.005 % of a core.
    const double cpuMicros = double(threadCpuNs() - cpuBefore) / 1e3 / kPasses;
    const double wallMicros = double(timer.nsecsElapsed()) / 1e3 / kPasses;
    // update() only queues a paint, and the loop above never returns to the event loop, so pending
    // repaints arrive here. Qt merges repeated requests, so the count tells whether repaints
    // happened, not how many passes asked for one.
    QCoreApplication::processEvents();
    std::printf("LoadMacros: %d passes of 32 reads over an unchanged registry\n", kPasses);
    // CPU time is what a pass costs; wall time also holds what other processes took meanwhile.
    std::printf("per pass: %.1f us of CPU (target at most 50 us) = %.4f %% of one core at one "
                "pass a second; %.1f us of wall time\n",
                cpuMicros, cpuMicros / 1e4, wallMicros);
    std::printf("repaints caused: %d (must be 0)\n", counter.paints);
    // Only repaints decide the exit status; the time target is printed but not enforced.
    return counter.paints == 0 ? 0 : 1;
}
