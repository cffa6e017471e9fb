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

int DdeWait::foreignLevel()
{
    int level = QThread::currentThread()->loopLevel();
    for (auto wait = t_levels.rbegin(); wait != t_levels.rend() && *wait == level; ++wait)
        --level;
    return level;
}
