#pragma once

#include <QtGlobal>

// What /proc tells of one process at one moment, summed over all its threads.
struct ProcFigures {
    qint64 cpuNs = 0;             // time on a CPU
    qint64 voluntarySwitches = 0; // the thread gave up the CPU to wait: a wake-up follows
    qint64 rssKiB = 0;            // resident memory (VmRSS)

    // Reads the figures of process pid now; all 0 when it is gone.
    static ProcFigures read(qint64 pid);
};
