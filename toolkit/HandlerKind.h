#pragma once

// Where a handler was entered from; decides how an escaping error ends.
enum class HandlerKind {
    Control,  // a control's event handler: the error box
    Creation, // a window's creation handler: the error box
    Destroy,  // a window's destroy handler: the error box
    Timer,    // a timer tick: discarded without a report
};
