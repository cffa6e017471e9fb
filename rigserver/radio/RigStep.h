#pragma once

#include <QString>

// One parsed step of a command sequence: set the frequency or set the mode.
struct RigStep {
    enum class Kind { Frequency, Mode };

    Kind kind = Kind::Frequency;
    qint64 frequencyHz = 0; // Frequency: the new dial frequency
    QString mode;           // Mode: hamlib's mode name
    int passbandHz = -1;    // Mode: passband in hertz; 0 the radio's normal one, -1 unchanged

    bool operator==(const RigStep&) const = default;
};
