#pragma once

#include "SerialLines.h"

#include <QString>
#include <optional>

// Which radio the server owns and how to reach it.
struct RadioSettings {
    enum class Kind { Simulated, Hamlib };

    Kind kind = Kind::Simulated;
    int model = 2;               // hamlib model number (2: NET rigctl, 1: dummy)
    QString device;              // serial device or host:port; empty for hamlib's default
    int speed = 0;               // serial speed in baud; 0 for the model's default
    int civAddress = 0;          // hamlib's CI-V address (Icom radios); 0 for the model's
    SerialLines lines;           // serial control lines and handshake
    std::optional<quint32> seed; // simulated radio: fixed seed for repeatable runs
    int pollMs = 200;            // longest pause between reads of the frequency or S-meter

    bool operator==(const RadioSettings&) const = default;
};
