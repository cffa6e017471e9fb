#pragma once

#include "HandlerKind.h"

#include <QString>
#include <exception>
#include <functional>

// The application object: its title, its error box, and the guard through which every handler
// that Qt or the DDE layer calls is run, so that no exception ever crosses the event dispatch.
class Application
{
public:
    // Receives what the error box would show instead of showing it (tests, headless runs).
    using ErrorBoxHook = std::function<void(const QString& caption, const QString& text)>;

    // The application title: names the program and captions its error boxes.
    static void setTitle(const QString& title);
    static QString title();

    // The error box's text for a message: a full stop is added when the last character sorts
    // after the full stop.
    static QString errorBoxText(const QString& message);

    // Shows the modal error box (title as caption, error icon, OK), or hands it to the hook.
    // One box at a time: a report that comes while a box is open (its loop lets them in) opens
    // none; such reports are counted on stderr when the box closes. After terminate() the
    // message goes to stderr.
    static void showError(const QString& message);

    // Installs a hook in place of the modal box; an empty hook restores the box.
    static void setErrorBoxHook(ErrorBoxHook hook);

    // Ends the program normally as soon as the event loop can act on it: open error boxes
    // close, the message loop ends, or does not start when it has not run yet. One way.
    static void terminate();
    // True once terminate() was called.
    static bool terminated();

    // Runs a handler and routes any escaping error by its kind: the error box for control,
    // creation and destroy handlers, silence for timer ticks.
    template <typename Handler> static void guard(HandlerKind kind, Handler&& handler) noexcept
    {
        try {
            handler();
        } catch (const std::exception& e) {
            report(kind, e);
        } catch (...) {
            reportUnknown(kind);
        }
    }

private:
    static void report(HandlerKind kind, const std::exception& e) noexcept;
    static void reportUnknown(HandlerKind kind) noexcept;
};
