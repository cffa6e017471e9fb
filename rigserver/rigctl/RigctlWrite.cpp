#include "RigctlWrite.h"

#include "CommanderError.h"
#include "RigHub.h"

#include <hamlib/rig.h>
#include <memory>

void RigctlWrite::run(RigHub& hub, const Change& change, bool needsOpen, const Answered& answered)
{
    // The worker hands on only the message; the code travels beside it.
    auto status = std::make_shared<int>(-RIG_EIO);
    hub.perform(
        [change, status](Radio& radio) {
            try {
                change(radio);
            } catch (const CommanderError& error) {
                if (error.status() != 0)
                    *status = error.status();
                throw;
            }
        },
        needsOpen,
        [status, answered](const QString& error) { answered(error.isEmpty() ? RIG_OK : *status); });
}
