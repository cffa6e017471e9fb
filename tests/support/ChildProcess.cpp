/*
 * Between fork and exec, the child asks Linux to kill it when its parent thread ends.
 */
#include "ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>

ChildProcess::ChildProcess(QObject* parent) : QProcess(parent)
{
    setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
