// dde-client: request, watch or execute on a DDE service from the command line.
#include "DdeClientTool.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DdeClientTool tool;
    return tool.run(app.arguments().mid(1));
}
