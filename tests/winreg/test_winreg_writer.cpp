// A second process that rewrites one value again and again, for the concurrency test:
// test_winreg_writer COUNT SIZE writes COUNT times a REG_SZ of SIZE letters, 'B' and 'A' in
// turn (so an odd count ends with 'B'), into the current user's hive.
#include "RegistryStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int count = arguments.value(1).toInt();
    const int size = arguments.value(2).toInt();
    RegKey key;
    RegStatus status = RegistryStore::currentUser().createKey(
        u"Software\\VB and VBA Program Settings\\CI-V Commander\\CommandSequences",
        RegAccess::AllAccess, key);
    for (int i = 0; i < count && status == RegStatus::Success; ++i)
        status = key.setValue(u"SequenceName_0", RegType::Sz,
                              QByteArray(size, i % 2 == 0 ? 'B' : 'A') + '\0');
    if (status != RegStatus::Success)
        std::fprintf(stderr, "%s\n", qPrintable(RegistryStore::currentUser().errorText()));
    return status == RegStatus::Success ? 0 : 1;
}
