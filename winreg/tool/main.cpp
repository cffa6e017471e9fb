#include "ProgramVersion.h"
#include "RegTool.h"
#include "RegistryStore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (ProgramVersion::answer(argc, argv, "vandrel-reg"))
        return 0;
    const QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    // A command-line tool may wait out another program's long writes; if it still cannot go
    // on, the error names the busy file.
    RegistryStore::currentUser().setLockWait(std::chrono::seconds(30));
    RegTool tool(RegistryStore::currentUser(), out, err, in);
    return tool.run(QCoreApplication::arguments().mid(1));
}
