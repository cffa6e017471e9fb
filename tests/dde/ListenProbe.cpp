// Helper for test_ddetransport: tries to serve the service named by its argument, writes "1"
// when it listens and "0" when not, then holds on until its standard input closes.
#include "DdeServer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    DdeServer server(QString::fromLocal8Bit(argv[1]));
    std::printf("%d\n", server.listen() ? 1 : 0);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
