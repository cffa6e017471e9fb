#pragma once

#include <QObject>
#include <QStringList>

class QTextStream;

// dde-client: a small command-line DDE client on Vandrel's client components, for scripts and
// diagnosis.
//   dde-client request SERVICE TOPIC ITEM            print the item's value
//   dde-client watch [-n COUNT] SERVICE TOPIC ITEM   print the value, then every change (COUNT
//   changes) dde-client execute SERVICE TOPIC COMMAND         send an execute (not awaited)
// Like Vandrel, a failed connect makes one try to start "SERVICE TOPIC" as a program.
class DdeClientTool : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DdeClientTool)

public:
    DdeClientTool() = default;

    // Runs the command in arguments (without the program name); returns the exit status:
    // 0 done, 1 no conversation or it ended, 2 usage error. watch runs an event loop.
    int run(QStringList arguments);
    // The usage text.
    static QString usage();

private:
    int request(const QStringList& names);
    int watch(const QStringList& names, int count);
    int execute(const QStringList& names);
};
