// dde-client: request, watch or execute on a DDE service from the command line.
#include "DdeClientTool.h"
#include "ProgramVersion.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    if (ProgramVersion::answer(argc, argv, "dde-client"))
        return 0;
    QCoreApplication app(argc, argv);
    DdeClientTool tool;
    return tool.run(app.arguments().mid(1));
}
