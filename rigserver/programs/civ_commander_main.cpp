// civ-commander: the rig-control server Vandrel talks to (service "CI-V Commander").
#include "CommanderError.h"
#include "CommanderOptions.h"
#include "CommanderServer.h"
#include "ControlServer.h"
#include "DescriptorLimit.h"
#include "HamlibRadio.h"
#include "Log.h"
#include "ProgramVersion.h"
#include "RadioCheck.h"
#include "RegistryStore.h"
#include "RigHub.h"
#include "RigctlServer.h"
#include "TerminationWatcher.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
// How long a stop waits for the radio's exchange under way.
constexpr int kStopWaitMs = 2000;

int serve(QCoreApplication& app, const CommanderOptions& options)
{
    const long descriptors = DescriptorLimit::raise();
    RigHub hub(options.radio);
    CommanderServer server(hub, RegistryStore::currentUser());
    server.dde().setMaxConversations(DescriptorLimit::conversationsFor(descriptors));
    switch (server.start()) {
    case CommanderServer::Start::AlreadyServed:
        Log::debug(QStringLiteral("another civ-commander already serves this user; leaving"));
        return 0;
    case CommanderServer::Start::Failed:
        Log::error(QStringLiteral("cannot serve: ") + server.errorString());
        return 1;
    case CommanderServer::Start::Serving:
        break;
    }
    hub.start();
    auto rigctl = std::make_unique<RigctlServer>(hub);
    rigctl->apply(options.rigctl);
    ControlServer control(server, hub);
    control.setArguments(app.arguments());
    control.setRigctl(rigctl.get());
    QString error;
    if (!control.listen(&error))
        Log::warning(QStringLiteral("no control socket: ") + error);
    TerminationWatcher termination;
    QObject::connect(&control, &ControlServer::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &app,
                     &QCoreApplication::quit);
    // Exit with an error, so that a service manager starts the server again.
    QObject::connect(&server.dde(), &DdeServer::serviceLost, &app, [&app](const QString& why) {
        Log::error(QStringLiteral("lost the service: ") + why);
        app.exit(1);
    });
    Log::info(QStringLiteral("serving \"CI-V Commander\""));
    const int status = app.exec();
    // Its clients go first: a transmitter one of them left keyed is unkeyed before the radio
    // stops.
    control.setRigctl(nullptr);
    rigctl.reset();
    // What still waits for the radio is dropped, not run: a stop is prompt.
    const int dropped = hub.stop(kStopWaitMs);
    if (hub.radioLeftBehind())
        Log::warning(QStringLiteral("the radio did not end its exchange within %1 s; not waiting")
                         .arg(kStopWaitMs / 1000));
    Log::info(
        dropped > 0
            ? QStringLiteral("stopped; dropped %1 commands that waited for the radio").arg(dropped)
            : QStringLiteral("stopped"));
    if (hub.radioLeftBehind()) {
        // The radio's thread may still answer its work into these objects and return into
        // hamlib and Qt: end before any of them goes, the service's socket closed first.
        server.dde().close();
        Log::flushRepeats();
        std::_Exit(status);
    }
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    if (ProgramVersion::answer(argc, argv, "civ-commander"))
        return 0;
    QCoreApplication app(argc, argv);
    const QString logFile = Log::chooseDestination();
    Log::takeQtMessages();
    CommanderOptions options;
    try {
        options = CommanderOptions::parse(app.arguments());
    } catch (const CommanderError& error) {
        Log::error(error.message() + QStringLiteral(" (see --help)"));
        return 2;
    }
    if (options.helpRequested) {
        std::fputs(CommanderOptions::helpText().toUtf8().constData(), stdout);
        return 0;
    }
    Log::setLevel(options.logLevel);
    HamlibRadio::followLogLevel();
    if (options.testRequested) {
        const RadioCheck::Result result = RadioCheck::here(options.radio);
        std::fputs((result.text.toUtf8() + '\n').constData(), stdout);
        return result.ok ? 0 : 1;
    }
    if (!logFile.isEmpty())
        Log::debug(QStringLiteral("logging to ") + logFile);
    const int status = serve(app, options);
    Log::flushRepeats();
    return status;
}
