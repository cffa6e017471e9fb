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
    RegTool tool(RegistryStore::currentUser(), out, err, in);
    return tool.run(QCoreApplication::arguments().mid(1));
}
