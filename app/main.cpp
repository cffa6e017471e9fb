#include "Application.h"
#include "DDEC.h"
#include "ProgramVersion.h"
#include "Ravix.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kUsage =
    "Usage: vandrel [Qt options]\n"
    "Shows the mode, frequency and S-meter of the transceiver that the rig-control program\n"
    "\"CI-V Commander\" publishes, and runs its command sequences from sixteen buttons.\n"
    "The program has no options of its own besides --help and --version.\n";

// Answers --version and --help, as every desktop program does; true when it did.
bool answeredInformationRequest(int argc, char** argv)
{
    if (ProgramVersion::answer(argc, argv, "vandrel"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
    }
    return false;
}

// A Wayland client can neither place its own window nor keep it on top; XWayland's X11 can.
// Prefer it where it is there, unless the user chose a platform.
void preferX11OnWayland(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            return;
    }
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsSet("DISPLAY"))
        return;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}
} // namespace

int main(int argc, char** argv)
{
    if (answeredInformationRequest(argc, argv))
        return 0;
    preferX11OnWayland(argc, argv);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.vandrel.Vandrel.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vandrel.Vandrel"));
    Application::setTitle(QStringLiteral("Vandrel"));
    TerminationSignals terminationSignals;
    Ravix = new TRavix;
    // A stop request taken during start-up (in an error box, or while the first connection
    // attempt waits for the server) ends the program before its window is ever shown.
    if (!Application::terminated())
        DDECommander = new TDDECommander(Ravix->readouts());
    int result = 0;
    if (!Application::terminated()) {
        Ravix->show();
        result = QApplication::exec();
    }
    terminationSignals.ending();
    // A stop request ends the loop with the window still on screen. It leaves the screen first,
    // as after a close: saving its position may wait for another program's lock.
    Ravix->hide();
    delete DDECommander;
    DDECommander = nullptr;
    delete Ravix;
    Ravix = nullptr;
    return result;
}
