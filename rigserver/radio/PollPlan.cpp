#include "PollPlan.h"

#include <algorithm>

namespace
{
constexpr RadioReading kReadings[] = {RadioReading::Frequency, RadioReading::Strength,
                                      RadioReading::Mode};
} // namespace

PollPlan::PollPlan(int slowestMs)
    : m_slowestMs(slowestMs), m_fastestMs(std::min(fastestMs, double(slowestMs)))
{
    pace(RadioReading::Strength).intervalMs = m_slowestMs;
    pace(RadioReading::Mode).intervalMs = modeFactor * m_slowestMs;
    for (RadioReading reading : kReadings)
        pace(reading).longestMs =
            reading == RadioReading::Mode ? modeFactor * m_slowestMs : m_slowestMs;
    restart(0);
}

void PollPlan::restart(double now)
{
    m_lastMove = now;
    pace(RadioReading::Frequency).intervalMs = m_fastestMs;
    for (RadioReading reading : kReadings) {
        pace(reading).dueAt = now + pace(reading).intervalMs;
        pace(reading).readAt = now;
    }
}

QList<RadioReading> PollPlan::due(double now) const
{
    QList<RadioReading> readings;
    const double next = nextDue();
    if (next > now)
        return readings;
    // Taken along if it would otherwise fall due, within its own pause, before the next read of
    // the first one: the frequency and the S-meter, read at the same pace while all is still,
    // then keep to one wake-up.
    double firstPause = 0;
    for (RadioReading reading : kReadings) {
        if (pace(reading).dueAt == next)
            firstPause = std::max(firstPause, pace(reading).intervalMs);
    }
    for (RadioReading reading : kReadings) {
        const double slack = std::min(pace(reading).intervalMs, firstPause);
        if (pace(reading).dueAt <= now + slack)
            readings.append(reading);
    }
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
    read.readAt = start;
}

void PollPlan::frequencyMoved(double now)
{
    // A move after a still spell may be a band or memory change, which moves the mode too.
    if (now - m_lastMove >= settleMs) {
        Pace& mode = pace(RadioReading::Mode);
        mode.dueAt = std::min(mode.dueAt, now + m_slowestMs);
    }
    m_lastMove = now;
    Pace& frequency = pace(RadioReading::Frequency);
    frequency.intervalMs = m_fastestMs;
    frequency.dueAt = std::min(frequency.dueAt, now + m_fastestMs);
}

void PollPlan::dueNow(double now)
{
    // Equal due times keep the order of kReadings: the frequency first.
    for (RadioReading reading : kReadings)
        pace(reading).dueAt = now;
}

std::optional<RadioReading> PollPlan::owed(double now) const
{
    std::optional<RadioReading> most;
    double mostLate = 0;
    for (RadioReading reading : kReadings) {
        const double late = now - pace(reading).readAt - pace(reading).longestMs;
        if (late >= 0 && (!most || late > mostLate)) {
            most = reading;
            mostLate = late;
        }
    }
    return most;
}

double PollPlan::intervalMs(RadioReading reading) const
{
    return pace(reading).intervalMs;
}
