#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>

struct xcb_connection_t;

// Watches an X display for top-level windows being mapped (no window manager is running, so
// they are the root window's children).
class MapWatch
{
public:
    explicit MapWatch(const QByteArray& display);
    ~MapWatch();
    Q_DISABLE_COPY_MOVE(MapWatch)

    bool isConnected() const;
    // Forgets what was mapped until now.
    void drain();
    // Waits at most timeoutMs for a top-level window to be mapped; true when one was.
    bool waitForMap(int timeoutMs);

private:
    xcb_connection_t* m_connection = nullptr;
};
