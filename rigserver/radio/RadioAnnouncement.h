#pragma once

#include <QString>
#include <optional>

// A change the radio reported by itself (CI-V transceive and the like): what it names is new.
struct RadioAnnouncement {
    std::optional<qint64> frequencyHz; // the new dial frequency in hertz
    std::optional<QString> mode;       // the new mode, hamlib's name
};
