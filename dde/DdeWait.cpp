#include "DdeWait.h"

#include <QThread>
#include <vector>

namespace
{
// The loop levels of this thread's waits, innermost last.
thread_local std::vector<int> t_levels;
} // namespace

DdeWait::DdeWait()
{
    t_levels.push_back(QThread::currentThread()->loopLevel() + 1);
}

DdeWait::~DdeWait()
{
    t_levels.pop_back();
}

bool DdeWait::isInnermost()
{
    return !t_levels.empty() && t_levels.back() == QThread::currentThread()->loopLevel();
}
