/*
 * Plans when each of the three radio readings is next taken. The caller asks due() what to read
 * and reports each reading through done(), which sets its next time. The frequency pace adapts,
 * fastest after a move and slower once still, while the other two keep the intervals set at
 * construction. All times passed in must come from the same clock, in milliseconds.
 */
#include "PollPlan.h"

#include <algorithm>

namespace
{
constexpr RadioReading kReadings[] = {RadioReading::Frequency, RadioReading::Strength,
                                      RadioReading::Mode};
// A reading due within this part of its pause is taken along with one due now, so that the
// frequency and the S-meter, read at the same pace while all is still, share one wake-up.
constexpr double kTakeAlong = 0.25;
} // namespace

PollPlan::PollPlan(int slowestMs)
    : m_slowestMs(slowestMs), m_fastestMs(std::min(fastestMs, double(slowestMs)))
{
    pace(RadioReading::Strength).intervalMs = m_slowestMs;
    pace(RadioReading::Mode).intervalMs = modeFactor * m_slowestMs;
    // Comes last because the due times are worked out from the intervals set above.
    restart(0);
}

void PollPlan::restart(double now)
{
    m_lastMove = now;
    pace(RadioReading::Frequency).intervalMs = m_fastestMs;
    for (RadioReading reading : kReadings)
        pace(reading).dueAt = now + pace(reading).intervalMs;
}

QList<RadioReading> PollPlan::due(double now) const
{
    QList<RadioReading> readings;
    // Taking along only adds to a wake-up that is needed anyway; it does not cause one.
    if (nextDue() > now)
        return readings;
    for (RadioReading reading : kReadings) {
        // With an interval of 1000 and a due time of 1200, a reading is taken along from 950 on,
        // since 950 + 250 reaches 1200.
        if (pace(reading).dueAt <= now + kTakeAlong * pace(reading).intervalMs)
            readings.append(reading);
    }
    // The longest overdue reading goes first; equal due times keep the order of kReadings.
    std::stable_sort(readings.begin(), readings.end(), [this](RadioReading a, RadioReading b) {
        return pace(a).dueAt < pace(b).dueAt;
    });
    return readings;
}

double PollPlan::nextDue() const
{
    double next = pace(RadioReading::Frequency).dueAt;
    for (RadioReading reading : kReadings)
        next = std::min(next, pace(reading).dueAt);
    return next;
}

void PollPlan::done(RadioReading reading, bool changed, double start)
{
    Pace& read = pace(reading);
    if (reading == RadioReading::Frequency) {
        if (changed)
            frequencyMoved(start);
        else if (start - m_lastMove >= settleMs)
            read.intervalMs = std::min(2 * read.intervalMs, m_slowestMs);
    }
    read.dueAt = start + read.intervalMs;
}

void PollPlan::frequencyMoved(double now)
{
    m_lastMove = now;
    Pace& frequency = pace(RadioReading::Frequency);
    frequency.intervalMs = m_fastestMs;
    // The minimum can only bring a reading forward, so repeated moves do not keep putting off one
    // that is already planned.
    frequency.dueAt = std::min(frequency.dueAt, now + m_fastestMs);
    Pace& mode = pace(RadioReading::Mode);
    mode.dueAt = std::min(mode.dueAt, now + m_slowestMs);
}

double PollPlan::intervalMs(RadioReading reading) const
{
    return pace(reading).intervalMs;
}
