/*
 * Opens a pseudo-terminal master, keeps the path of its slave and reads the serial settings
 * through the master.
 */
#include "SilentPort.h"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

SilentPort::SilentPort() : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
{
    if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
        m_path = QString::fromLocal8Bit(::ptsname(m_master));
}

SilentPort::~SilentPort()
{
    close();
}

tcflag_t SilentPort::flags(tcflag_t termios::*field) const
{
    termios settings{};
    return ::tcgetattr(m_master, &settings) == 0 ? settings.*field : 0;
}

void SilentPort::close()
{
    // The exchange leaves -1 behind, so a second close, as from the destructor, does nothing.
    if (m_master >= 0)
        ::close(std::exchange(m_master, -1));
}
