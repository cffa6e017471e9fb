// civ-commander-settings: sets up the rig-control server's radio and command sequences.
#include "ProgramVersion.h"
#include "SettingsWindow.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kUsage =
    "Usage: civ-commander-settings [Qt options]\n"
    "Sets up the radio of the rig-control server civ-commander and the command sequences\n"
    "behind Vandrel's macro buttons in a window.\n";

// Starts at argv + 1 to pass over the program's name, and finds the option at whatever place it
// stands.
bool helpRequested(int argc, char** argv)
{
    return std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
    });
}

// civ-commander beside this program (installed together, and so in a build tree), else on PATH.
QString serverProgram()
{
    const QString name = QStringLiteral("civ-commander");
    // Given a list of folders, findExecutable() searches those alone and not PATH, so PATH needs
    // the second call.
    QString path = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name);
    // When neither search finds it, the bare name is handed on, so a later attempt to start it
    // still has a name to report.
    return path.isEmpty() ? name : path;
}
} // namespace

int main(int argc, char** argv)
{
    // Version and help are answered before QApplication exists, so they work without a display.
    if (ProgramVersion::answer(argc, argv, "civ-commander-settings"))
        return 0;
    if (helpRequested(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(
        QIcon(QStringLiteral(":/icons/org.vandrel.CivCommanderSettings.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vandrel.CivCommanderSettings"));
    // Built after the application object, which applicationDirPath() in serverProgram() needs.
    SettingsWindow window(serverProgram());
    window.show();
    return app.exec();
}
