/*
 * Wraps a change to the radio as a RigWork for the hub and turns its outcome into a hamlib status.
 * work() builds the action and the done callback around one shared status; run() queues the result
 * for a client, and unkey() queues an urgent one whose failure is only logged.
 */
#include "RigctlWrite.h"

#include "CommanderError.h"
#include "Log.h"
#include "Radio.h"
#include "RigHub.h"

#include <hamlib/rig.h>
#include <memory>

void RigctlWrite::run(RigHub& hub, const RigClient& client, const Change& change, bool needsOpen,
                      const Answered& answered)
{
    hub.perform(work(client, change, needsOpen, answered));
}

void RigctlWrite::unkey(RigHub& hub)
{
    RigWork unkeying = work(
        RigClient{}, [](Radio& radio) { radio.setPtt(RIG_PTT_OFF); }, true,
        [](int status) {
            if (status != RIG_OK)
                Log::error(QStringLiteral("rigctl: the transmitter could not be unkeyed: ") +
                           QString::fromUtf8(rigerror2(status)).trimmed());
        });
    unkeying.what = QStringLiteral("unkeying the transmitter");
    unkeying.urgent = true;
    hub.perform(std::move(unkeying));
}

RigWork RigctlWrite::work(const RigClient& client, const Change& change, bool needsOpen,
                          const Answered& answered)
{
    // The worker hands on only the message; the code travels beside it.
    auto status = std::make_shared<int>(-RIG_EIO);
    RigWork work;
    work.client = client;
    work.needsOpen = needsOpen;
    work.action = [change, status](Radio& radio) {
        try {
            change(radio);
        } catch (const CommanderError& error) {
            // A status of 0 would read as RIG_OK, so the preset -RIG_EIO stands for errors without
            // a code.
            if (error.status() != 0)
                *status = error.status();
            // Passed on because done() takes an empty error text for success.
            throw;
        }
    };
    work.done = [status, answered](const QString& error) {
        answered(error.isEmpty() ? RIG_OK : *status);
    };
    return work;
}
