#pragma once

#include "RegKey.h"
#include "RegStatus.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

class RegArguments;
class RegFileReader;
class RegistryStore;

// vandrel-reg: queries and changes the registry stand-in in the manner of Windows reg. One
// handler per command; each answers 0 on success and 1 on failure, with reg's messages.
class RegTool
{
public:
    RegTool(RegistryStore& store, QTextStream& out, QTextStream& err, QTextStream& in);
    Q_DISABLE_COPY_MOVE(RegTool)

    // Runs the command the words (without the program name) give; the exit code.
    int run(const QStringList& words);

private:
    int query(const QStringList& words);
    int add(const QStringList& words);
    int remove(const QStringList& words);
    int exportKey(const QStringList& words);
    int importFile(const QStringList& words);

    int usage();
    int succeed();
    int fail(const QString& message);
    int failStatus(RegStatus status);
    bool confirm(const QString& question);
    bool parse(const RegArguments& arguments, qsizetype positional);
    bool keyPath(const QString& name, QString& path);
    std::optional<QString> valueName(const RegArguments& arguments);
    void printKey(const QString& fullName, const QList<RegValue>& values,
                  const QStringList& subkeys, bool listSubkeys);
    RegStatus applyImport(const RegFileReader& reader);

    RegistryStore& m_store;
    QTextStream& m_out;
    QTextStream& m_err;
    QTextStream& m_in;
};
