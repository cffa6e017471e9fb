/*
 * Runs the registry command line: run picks the command, and each command returns the process exit
 * code, 0 or 1. A command first checks its arguments with parse, then turns the key name into a
 * store path with keyPath, and only then works on the store; importFile takes a file name and has
 * no keyPath step. Results and questions go to m_out and errors to m_err, while answers are read
 * from m_in. Export and import go through RegFileWriter and RegFileReader, so that a complete text
 * or list of operations exists before anything is written.
 */
#include "RegTool.h"

#include "RegArguments.h"
#include "RegDataText.h"
#include "RegFileReader.h"
#include "RegFileWriter.h"
#include "RegKeyName.h"
#include "RegKeyTree.h"
#include "RegistryStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <limits>

namespace
{
const QString kUsage = QStringLiteral(
    "Usage:\n"
    "  vandrel-reg query KEY [/v NAME | /ve] [/s]\n"
    "  vandrel-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "  vandrel-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  vandrel-reg export KEY FILE [/y]\n"
    "  vandrel-reg import FILE\n"
    "\n"
    "KEY is HKEY_CURRENT_USER\\path, HKCU\\path or just path.\n"
    "TYPE is REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
    "REG_BINARY or REG_NONE. In text data \\0 is a NUL byte (the REG_MULTI_SZ separator)\n"
    "and \\\\ a backslash; numbers are decimal or 0x hex; REG_BINARY and REG_NONE take hex.\n"
    "/f and /y answer Yes to every question. Exit code 0 on success, 1 on failure.\n");

QString valueRow(const RegValue& value)
{
    const QString name = value.name.isEmpty() ? QStringLiteral("(Default)") : value.name;
    return QStringLiteral("    %1    %2    %3\n")
        .arg(name, RegDataText::typeName(value.type), RegDataText::display(value.type, value.data));
}
} // namespace

RegTool::RegTool(RegistryStore& store, QTextStream& out, QTextStream& err, QTextStream& in)
    : m_store(store), m_out(out), m_err(err), m_in(in)
{
}

int RegTool::run(const QStringList& words)
{
    // With no words at all, value(0) is an empty string and mid(1) an empty list, so the call ends
    // in usage() instead of an index error.
    const QString command = words.value(0).toLower();
    const QStringList rest = words.mid(1);
    if (command == u"query")
        return query(rest);
    if (command == u"add")
        return add(rest);
    if (command == u"delete")
        return remove(rest);
    if (command == u"export")
        return exportKey(rest);
    if (command == u"import")
        return importFile(rest);
    // Help that was asked for goes to m_out with exit code 0, whereas usage() prints the same text
    // as an error and returns 1.
    if (command == u"/?" || command == u"-?" || command == u"--help") {
        m_out << kUsage;
        return 0;
    }
    return usage();
}

int RegTool::query(const QStringList& words)
{
    const RegArguments arguments(words, {"ve", "s"}, {"v"});
    QString path;
    // The order matters: parse confirms the number of positional words before positional()[0] is
    // read. Both helpers print their own error, so returning 1 is enough.
    if (!parse(arguments, 1) || !keyPath(arguments.positional()[0], path))
        return 1;
    RegKey key;
    if (const RegStatus status = m_store.openKey(path, RegAccess::Read, key);
        status != RegStatus::Success)
        return failStatus(status);
    const QString fullName = RegKeyName::fullName(path);
    if (const std::optional<QString> name = valueName(arguments)) {
        RegValue value;
        const RegStatus status = key.readValue(*name, std::numeric_limits<quint32>::max(), value);
        if (status != RegStatus::Success)
            return failStatus(status);
        m_out << u'\n' << fullName << u'\n' << valueRow(value) << u'\n';
        return 0;
    }
    // With /s every key shows itself; without, the key lists its subkeys' names.
    const bool recurse = arguments.has("s");
    const RegStatus status = RegKeyTree::walk(
        key, fullName, recurse,
        [&](const QString& name, const QList<RegValue>& values, const QStringList& subkeys) {
            printKey(name, values, subkeys, !recurse);
            return RegStatus::Success;
        });
    return status == RegStatus::Success ? 0 : failStatus(status);
}

void RegTool::printKey(const QString& fullName, const QList<RegValue>& values,
                       const QStringList& subkeys, bool listSubkeys)
{
    m_out << u'\n' << fullName << u'\n';
    for (const RegValue& value : values)
        m_out << valueRow(value);
    if (!listSubkeys || subkeys.isEmpty())
        return;
    m_out << u'\n';
    for (const QString& name : subkeys)
        m_out << fullName << u'\\' << name << u'\n';
}

int RegTool::add(const QStringList& words)
{
    const RegArguments arguments(words, {"ve", "f"}, {"v", "t", "d"});
    QString path;
    if (!parse(arguments, 1) || !keyPath(arguments.positional()[0], path))
        return 1;
    const QString typeName = arguments.value("t").value_or(QStringLiteral("REG_SZ"));
    const std::optional<RegType> type = RegDataText::typeFromName(typeName);
    if (!type)
        return fail(QStringLiteral("Unknown type %1.").arg(typeName));
    const QString text = arguments.value("d").value_or(QString());
    // Type and data are checked before createKey, so a mistake in either does not leave a new key
    // behind.
    const std::optional<QByteArray> data = RegDataText::parse(*type, text);
    if (!data)
        return fail(QStringLiteral("The data \"%1\" is not valid for %2.").arg(text, typeName));
    RegKey key;
    if (const RegStatus status = m_store.createKey(path, RegAccess::AllAccess, key);
        status != RegStatus::Success)
        return failStatus(status);
    // Type or data without a value name set the key's default value, as with reg.
    std::optional<QString> name = valueName(arguments);
    if (!name && (arguments.value("t") || arguments.value("d")))
        name = QString();
    // With none of /v, /ve, /t and /d, creating the key was the whole task.
    if (!name)
        return succeed();
    RegType oldType = RegType::None;
    quint32 oldSize = 0;
    // Only a successful query leads to the overwrite question. With any other status the code goes
    // straight on to setValue, whose status decides the result.
    const bool exists = key.queryValue(*name, oldType, oldSize) == RegStatus::Success;
    if (exists && !arguments.has("f") &&
        !confirm(QStringLiteral("Value %1 exists, overwrite(Yes/No)? ")
                     .arg(name->isEmpty() ? QStringLiteral("(Default)") : *name)))
        return fail(QStringLiteral("The operation was canceled by the user."));
    const RegStatus status = key.setValue(*name, *type, *data);
    return status == RegStatus::Success ? succeed() : failStatus(status);
}

// Deletes one value (/v or /ve), all values (/va) or, with none of these, the key itself. The
// question names which of the three will happen and comes before the store is opened, so answering
// No changes nothing.
int RegTool::remove(const QStringList& words)
{
    const RegArguments arguments(words, {"ve", "va", "f"}, {"v"});
    QString path;
    if (!parse(arguments, 1) || !keyPath(arguments.positional()[0], path))
        return 1;
    const QString fullName = RegKeyName::fullName(path);
    const std::optional<QString> name = valueName(arguments);
    const QString question =
        name ? QStringLiteral("Delete the registry value %1 (Yes/No)? ").arg(*name)
        : arguments.has("va")
            ? QStringLiteral("Delete all values under the registry key %1 "
                             "(Yes/No)? ")
                  .arg(fullName)
            : QStringLiteral("Permanently delete the registry key %1 (Yes/No)? ").arg(fullName);
    if (!arguments.has("f") && !confirm(question))
        return fail(QStringLiteral("The operation was canceled by the user."));
    if (!name && !arguments.has("va")) {
        const RegStatus status = m_store.deleteKey(path);
        return status == RegStatus::Success ? succeed() : failStatus(status);
    }
    RegKey key;
    QList<RegValue> values;
    RegStatus status = m_store.openKey(path, RegAccess::AllAccess, key);
    // A single name becomes a list of one, so /v, /ve and /va share the loop below; type and data
    // are unused there. For /va the list is read in full first, so deleting does not disturb the
    // iteration.
    if (status == RegStatus::Success && name)
        values.append({*name, RegType::None, {}});
    else if (status == RegStatus::Success)
        status = key.values(values);
    // The first failure stops the loop, and values deleted before it stay deleted.
    for (qsizetype i = 0; i < values.size() && status == RegStatus::Success; ++i)
        status = key.deleteValue(values[i].name);
    return status == RegStatus::Success ? succeed() : failStatus(status);
}

// The whole text is built before the file is looked at, so a key that cannot be read or written
// out raises no overwrite question and leaves an existing file alone.
int RegTool::exportKey(const QStringList& words)
{
    const RegArguments arguments(words, {"y"}, {});
    QString path;
    if (!parse(arguments, 2) || !keyPath(arguments.positional()[0], path))
        return 1;
    const QString fileName = arguments.positional()[1];
    RegKey key;
    QString text;
    RegStatus status = m_store.openKey(path, RegAccess::Read, key);
    if (status == RegStatus::Success)
        status = RegFileWriter::write(key, RegKeyName::fullName(path), text);
    // RegFileWriter reports a line break in a name with this status, so it gets its own message
    // ahead of the general check.
    if (status == RegStatus::InvalidParameter)
        return fail(QStringLiteral("A key or value name holds a line break; a .reg file cannot "
                                   "hold it."));
    if (status != RegStatus::Success)
        return failStatus(status);
    if (QFileInfo::exists(fileName) && !arguments.has("y") &&
        !confirm(QStringLiteral("File %1 already exists. Overwrite (Yes/No)? ").arg(fileName)))
        return fail(QStringLiteral("The operation was canceled by the user."));
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step
    // fails, an existing file keeps its old content.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return fail(QStringLiteral("Unable to write to %1: %2").arg(fileName, file.errorString()));
    return succeed();
}

int RegTool::importFile(const QStringList& words)
{
    const RegArguments arguments(words, {}, {});
    if (!parse(arguments, 1))
        return 1;
    const QString fileName = arguments.positional()[0];
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Unable to read %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // A byte order mark selects the encoding; without one the file is read as UTF-8.
    QStringDecoder decoder(
        QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    // decode() does its work on conversion to QString, so hasError() has a meaning only after this
    // assignment.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("%1 is not valid UTF-8 or UTF-16 text.").arg(fileName));
    RegFileReader reader;
    // Nothing is applied unless the whole text parses, so a syntax error on the last line still
    // leaves the registry unchanged.
    if (!reader.parse(text))
        return fail(QStringLiteral("%1: %2").arg(fileName, reader.errorText()));
    const RegStatus status = applyImport(reader);
    return status == RegStatus::Success ? succeed() : failStatus(status);
}

// Applies the operations in file order. There is no rollback: when one fails, those before it stay
// in effect.
RegStatus RegTool::applyImport(const RegFileReader& reader)
{
    using Kind = RegFileOperation::Kind;
    // Lives across iterations because value operations act on the key opened by the last CreateKey
    // and do not look at their own keyPath. RegFileReader guarantees the order: it accepts a value
    // only while a created key is current. For "[HKCU\A]" followed by "x"="1", the first operation
    // opens A and the second sets x through the same object.
    RegKey key;
    for (const RegFileOperation& operation : reader.operations()) {
        RegStatus status = RegStatus::Success;
        switch (operation.kind) {
        case Kind::CreateKey:
            status = m_store.createKey(operation.keyPath, RegAccess::AllAccess, key);
            break;
        case Kind::DeleteKey:
            status = m_store.deleteKey(operation.keyPath);
            break;
        case Kind::SetValue:
            status = key.setValue(operation.value.name, operation.value.type, operation.value.data);
            break;
        case Kind::DeleteValue:
            status = key.deleteValue(operation.value.name);
            break;
        }
        // Deleting what is not there leaves the registry as the file wants it.
        if (status != RegStatus::Success && status != RegStatus::FileNotFound)
            return status;
    }
    return RegStatus::Success;
}

// Checks what all commands have in common and prints the error and usage text itself. Besides the
// word count it refuses contradictory choices: /v with /ve, and /va with either of them. The tests
// on value("v") ask whether the option is present, so /v with an empty name counts too.
bool RegTool::parse(const RegArguments& arguments, qsizetype positional)
{
    if (!arguments.errorText().isEmpty())
        m_err << "ERROR: " << arguments.errorText() << u'\n';
    const bool valid = arguments.errorText().isEmpty() &&
                       arguments.positional().size() == positional &&
                       !(arguments.value("v") && arguments.has("ve")) &&
                       !(arguments.has("va") && (arguments.value("v") || arguments.has("ve")));
    if (!valid)
        usage();
    return valid;
}

// Reports a foreign hive itself and then leaves path untouched, so the caller only has to return
// 1.
bool RegTool::keyPath(const QString& name, QString& path)
{
    const std::optional<QString> storePath = RegKeyName::storePath(name);
    if (!storePath) {
        fail(QStringLiteral("Invalid key name. Only HKEY_CURRENT_USER (HKCU) is available."));
        return false;
    }
    path = *storePath;
    return true;
}

// An empty optional means that no value was named, while an empty string means the default value.
// Callers must therefore test the optional and not whether the string is empty.
std::optional<QString> RegTool::valueName(const RegArguments& arguments)
{
    if (arguments.has("ve"))
        return QString();
    return arguments.value("v");
}

bool RegTool::confirm(const QString& question)
{
    m_out << question;
    // The question ends without a newline, so it is flushed to be visible before the tool waits
    // for input.
    m_out.flush();
    // Anything that does not begin with y or Y counts as No, including an empty line and the end
    // of input.
    return m_in.readLine().trimmed().startsWith(u'y', Qt::CaseInsensitive);
}

int RegTool::usage()
{
    m_err << "ERROR: Invalid syntax.\n" << kUsage;
    return 1;
}

int RegTool::succeed()
{
    m_out << "The operation completed successfully.\n";
    return 0;
}

// Returns the exit code so that a command can report and leave in one statement, as in return
// fail(...).
int RegTool::fail(const QString& message)
{
    m_err << "ERROR: " << message << u'\n';
    return 1;
}

int RegTool::failStatus(RegStatus status)
{
    // The store's own message is preferred; the general text for the status is used when the store
    // has none.
    const QString detail = m_store.errorText();
    return fail(detail.isEmpty() ? regStatusText(status) : detail);
}
