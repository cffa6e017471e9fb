#pragma once

#include <QString>
#include <QtGlobal>
#include <termios.h>

// A pseudo-terminal that nobody serves: a serial port on which no radio answers. Its master end
// shows the serial settings that whoever opened the port gave it.
class SilentPort
{
public:
    SilentPort();
    ~SilentPort();
    Q_DISABLE_COPY_MOVE(SilentPort)

    // The port's device; empty when no pseudo-terminal could be had.
    QString path() const { return m_path; }
    // The port's flags of one kind: input (c_iflag) or control (c_cflag).
    tcflag_t flags(tcflag_t termios::*field) const;
    // Hangs up: whoever waits on the port fails at once.
    void close();

private:
    int m_master = -1;
    QString m_path;
};
