#pragma once

#include <QString>

// Whether a service is being served: its socket takes connections.
class DdeServiceProbe
{
public:
    // True when a server listens on the socket at path.
    static bool answers(const QString& path);
    // True when a server of this user listens for the service.
    static bool isServed(const QString& service);
};
