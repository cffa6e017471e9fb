#include "mRegistry.h"

#include "AnsiCodec.h"
#include "Exception.h"
#include "RegKey.h"
#include "RegistryStore.h"

#include <QDebug>

TmRegistry::TmRegistry(QObject* owner) : QObject(owner) {}

RegistryStore& TmRegistry::store() const
{
    return m_store ? *m_store : RegistryStore::currentUser();
}

QString TmRegistry::ReadString(const QString& name) const
{
    // The leading backslash only says "from the hive's root".
    const QStringView path =
        QStringView(m_key).startsWith(u'\\') ? QStringView(m_key).mid(1) : QStringView(m_key);
    RegKey key; // closes the key on every way out
    const RegStatus opened = store().openKey(path, RegAccess::AllAccess, key);
    reportUnusableStore(opened);
    if (opened != RegStatus::Success)
        return {};
    RegType type = RegType::None;
    quint32 size = 0;
    if (key.queryValue(name, type, size) != RegStatus::Success || size == 0)
        return {};
    sizeQueried(name);
    RegValue value;
    if (key.readValue(name, size, value) != RegStatus::Success)
        throw Exception(QStringLiteral("Failed to get data for '%1'").arg(name));
    if (value.type != RegType::Sz && value.type != RegType::ExpandSz)
        throw Exception(QStringLiteral("Invalid data type for '%1'").arg(name));
    const qsizetype end = value.data.indexOf('\0');
    return AnsiCodec::decode(QByteArrayView(value.data).first(end < 0 ? value.data.size() : end));
}

void TmRegistry::reportUnusableStore(RegStatus status) const
{
    // A missing key is ordinary; a store that cannot be read at all, or only read (all access
    // is refused), is said once on stderr with what is wrong (the reads go on with empty
    // texts), and again when it has mended and broken.
    const bool unusable = status != RegStatus::Success && status != RegStatus::FileNotFound;
    const QString problem = unusable ? store().errorText() : QString();
    if (problem != m_reportedProblem && !problem.isEmpty())
        qWarning().noquote() << "The registry cannot be read, so its texts stay empty:" << problem;
    m_reportedProblem = problem;
}
