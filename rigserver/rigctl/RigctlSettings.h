#pragma once

#include <QString>

// Whether and where civ-commander serves hamlib's network protocol (rigctld's) to other
// programs.
struct RigctlSettings {
    static constexpr int defaultPort = 4532; // rigctld's, which hamlib's NET rigctl assumes

    bool enabled = true;
    QString address = QStringLiteral("127.0.0.1"); // an IP address; the loopback unless asked
    int port = defaultPort;                        // 0: any free port

    bool operator==(const RigctlSettings&) const = default;
};
