/*
 * Derives the dial from the whole periods elapsed, without stepping any state.
 */
#include "KnobTurn.h"

qint64 KnobTurn::position(Clock::time_point at) const
{
    if (at <= since)
        return fromHz;
    const auto steps = (at - since) / std::chrono::milliseconds(periodMs);
    return fromHz + qint64(steps) * stepHz;
}
