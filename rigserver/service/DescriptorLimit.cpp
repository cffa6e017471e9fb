/*
 * Raises the process's descriptor limit and derives the number of DDE conversations from it.
 */
#include "DescriptorLimit.h"

#include "DdeServer.h"

#include <algorithm>
#include <limits>
#include <sys/resource.h>

long DescriptorLimit::raise()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::numeric_limits<long>::max(); // unknown: as good as no limit
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // rlim_t is unsigned, and RLIM_INFINITY would not fit a long.
    return long(std::min<rlim_t>(limit.rlim_cur, std::numeric_limits<long>::max()));
}

int DescriptorLimit::conversationsFor(long limit)
{
    // A limit of 70 leaves 70 - 64 = 6, which is lifted to 8.
    constexpr int kFewest = 8;
    return int(std::clamp<long>(limit - kReserve, kFewest, DdeServer::kDefaultMaxConversations));
}
