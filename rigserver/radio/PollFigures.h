#pragma once

#include "RadioReading.h"

#include <QString>
#include <array>

// How the server has used the radio since it started: bus time, reads and their paces.
struct PollFigures {
    struct Reads {
        int count = 0;         // reads done
        double busyMs = 0;     // bus time they took
        double intervalMs = 0; // the pause between reads as planned now
    };

    double elapsedMs = 0;       // since the poll thread started, with the quiet time booked
    double busyMs = 0;          // bus time of reads and commands
    std::array<Reads, 3> reads; // by RadioReading
    int commands = 0;           // actions run (command sequences, control commands)
    double lastCommandMs = 0;   // when the last command began on the bus (monotonic clock, ms)
    int announcements = 0;      // changes the radio reported by itself

    Reads& of(RadioReading reading) { return reads[std::size_t(reading)]; }
    const Reads& of(RadioReading reading) const { return reads[std::size_t(reading)]; }
    // The share of the bus used, 0 to 1.
    double share() const { return elapsedMs > 0 ? busyMs / elapsedMs : 0; }
    // Lines for the control command "bus", the first "bus: B ms busy of E ms (S %)".
    QString text() const;
};
