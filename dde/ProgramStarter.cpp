#include "ProgramStarter.h"

#include <QProcess>
#include <QStandardPaths>

QStringList ProgramStarter::words(const QString& commandLine)
{
    return commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

int ProgramStarter::start(const QString& commandLine)
{
    QStringList arguments = words(commandLine);
    if (arguments.isEmpty())
        return kFileNotFound;
    const QString program = QStandardPaths::findExecutable(arguments.takeFirst());
    if (program.isEmpty())
        return kFileNotFound;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    return process.startDetached() ? kStarted : kCannotStart;
}
