#pragma once

#include <QStringList>

class DdeServer;

// The programs behind the open DDE conversations, each process once, oldest first, by its
// program's name and process id: "vandrel (4711)".
class ClientPrograms
{
public:
    static QStringList of(const DdeServer& dde);
};
