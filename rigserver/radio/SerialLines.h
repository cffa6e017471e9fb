#pragma once

// How hamlib drives a serial port's control lines: left as hamlib leaves them for the model, or
// DTR and RTS held on or off all the time (interfaces powered from a line, or that key the
// transmitter on one), and the handshake.
struct SerialLines {
    enum class Hold { Model, On, Off };
    enum class Handshake { Model, None, XonXoff, Hardware };

    Hold dtr = Hold::Model;
    Hold rts = Hold::Model;
    Handshake handshake = Handshake::Model;

    bool operator==(const SerialLines&) const = default;
};
