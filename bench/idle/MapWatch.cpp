/*
 * Selects structure events on the root window and picks map notifications out of xcb's event
 * queue. Check isConnected() after construction, and call drain() before starting a program, so
 * that waitForMap() does not answer to an earlier window.
 */
#include "MapWatch.h"

#include <QDeadlineTimer>
#include <cstdlib>
#include <poll.h>
#include <xcb/xcb.h>

MapWatch::MapWatch(const QByteArray& display)
{
    m_connection = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even on failure, which the destructor still has to release.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

MapWatch::~MapWatch()
{
    xcb_disconnect(m_connection);
}

bool MapWatch::isConnected() const
{
    return xcb_connection_has_error(m_connection) == 0;
}

void MapWatch::drain()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        std::free(event);
}

bool MapWatch::waitForMap(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Empties xcb's own queue before polling, because events already read into memory no
        // longer make the descriptor readable.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The mask strips the bit that marks events sent by another client. Override-redirect
            // windows, such as menus and tooltips, do not count.
            const bool mapped =
                (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (mapped)
                return true;
        }
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return false;
}
