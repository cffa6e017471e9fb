#pragma once

#include <QtGlobal>

// Marks, while it lives, the local event loop in which the DDE client is about to wait for the
// server (a transaction, a connect, a started program). Code that runs nested can then tell
// such a wait from a loop of someone else's, such as a modal box. Construct it right before
// the loop's exec().
class DdeWait
{
    Q_DISABLE_COPY_MOVE(DdeWait)

public:
    DdeWait();
    ~DdeWait();

    // The loop level of this thread's innermost running event loop that is not such a wait;
    // 0 when every running loop is one.
    static int foreignLevel();
};
