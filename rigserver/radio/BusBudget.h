#pragma once

// Keeps the server's own use of the radio's bus at or below `share` of it, counted in the time
// each exchange kept the bus busy: on a serial bus its frames and the radio's pause, through
// rigctld the round trip. An exchange of b ms books a slot of b / share ms, one slot after the
// other; a poll may start once every slot booked so far has passed. Commands are never held
// back, but their slots count, so the polls after them wait.
class BusBudget
{
public:
    static constexpr double share = 0.5;

    // An exchange that started at `start` (ms) kept the bus busy for busyMs.
    void charge(double start, double busyMs)
    {
        m_slotEnd = (m_slotEnd > start ? m_slotEnd : start) + busyMs / share;
        m_busyMs += busyMs;
    }
    // The earliest time (ms) the next poll may start.
    double nextPoll() const { return m_slotEnd; }
    // The bus time charged so far.
    double busyMs() const { return m_busyMs; }

private:
    double m_slotEnd = 0;
    double m_busyMs = 0;
};
