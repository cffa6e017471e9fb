#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The radio's setup besides the dial and the mode: what it has (hamlib's bit mask of its modes,
// its PTT type, an S-meter) and how its controls stand (the VFOs, the transmitter,
// split, power). A control is what the radio last told or was last set to through the server;
// nullopt (an empty name) where the radio cannot tell.
struct RadioSetup {
    quint64 modes = 0;    // hamlib's RIG_MODE_* bits; 0 where not known
    int pttType = 0;      // hamlib's RIG_PTT_NONE, RIG_PTT_RIG, ...
    bool strength = true; // it gives an S-meter reading

    QString vfo;                            // the VFO in use, hamlib's name: VFOA, Main, ...
    QString otherVfo;                       // the other one of the pair: VFOB beside VFOA
    std::optional<qint64> otherFrequencyHz; // the other VFO's frequency, mode and passband
    QString otherMode;
    int otherPassbandHz = 0;
    std::optional<int> ptt;    // hamlib's PTT: 0 off, 1 on, 2 on (mic), 3 on (data)
    std::optional<bool> split; // transmitting on txVfo
    QString txVfo;             // the VFO that split transmits on
    std::optional<int> power;  // hamlib's power status: 0 off, 1 on, 2 standby

    bool operator==(const RadioSetup&) const = default;
};
