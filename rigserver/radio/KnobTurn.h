#pragma once

#include <QtGlobal>
#include <chrono>

// The simulated transceiver's knob turning by itself: from fromHz, one step of stepHz at the
// end of every periodMs (a steady drift, or a spin when the steps come fast). The dial is a
// function of time, so a read at any moment sees where the knob stood then.
struct KnobTurn {
    using Clock = std::chrono::steady_clock;

    qint64 fromHz = 0;
    int stepHz = 0; // negative: downwards
    int periodMs = 1;
    Clock::time_point since;

    // The dial at `at`: fromHz plus one step for each whole period since `since`.
    qint64 position(Clock::time_point at) const;
};
