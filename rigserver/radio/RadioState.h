#pragma once

#include "RadioSetup.h"

#include <QMetaType>
#include <QString>

// What the server publishes about the radio, as read in one poll.
struct RadioState {
    qint64 frequencyHz = 0; // dial frequency in hertz
    QString mode;           // hamlib's mode name: USB, LSB, CW, FM, AM, RTTY, PKTUSB, ...
    int strengthDb = -54;   // S-meter in dB relative to S9 (S0 = -54, S9 = 0, S9+20 = 20)
    int passbandHz = 0;     // the mode's passband in hertz; 0 where the radio does not say
    RadioSetup setup;       // what it has; VFO, transmitter, split, power

    bool operator==(const RadioState&) const = default;
};
Q_DECLARE_METATYPE(RadioState)
