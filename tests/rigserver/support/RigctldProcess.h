#pragma once

#include "ChildProcess.h"

#include <QString>
#include <optional>

// hamlib's rigctld with the dummy rig (model 1) on 127.0.0.1 and a free port, for as long as
// the object lives. It can be stopped and started again on the same port. It gives no sign
// when it listens: wait for what a client sees.
class RigctldProcess
{
public:
    RigctldProcess();
    ~RigctldProcess();
    Q_DISABLE_COPY_MOVE(RigctldProcess)

    // Starts rigctld; false when it could not be started.
    bool start();
    // Kills rigctld and waits for its end.
    void stop();
    // "127.0.0.1:<port>", the device for hamlib model 2.
    QString address() const;
    // Runs rigctl against it with the given command words; its output, or nothing when
    // rigctl failed.
    std::optional<QString> rigctl(const QStringList& words) const;

private:
    quint16 m_port = 0;
    ChildProcess m_process;
};
