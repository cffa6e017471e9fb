#include "RegistryStore.h"

#include "RegPath.h"
#include "RegistryDatabase.h"
#include "UserConfigDirectory.h"

#include <cstdlib>
#include <string>

namespace
{
// True when a variable that defaultPath() depends on has changed since the last call. The
// current user's store is asked for every second, so this compares without allocating.
bool pathEnvironmentChanged()
{
    static std::string seen[2] = {"\x01", "\x01"}; // no value yet
    bool changed = false;
    int i = 0;
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        const char* now = value ? value : "";
        if (seen[i] != now) {
            seen[i] = now;
            changed = true;
        }
        ++i;
    }
    return changed;
}
} // namespace

RegistryStore::RegistryStore(QString databasePath, Mode mode)
    : m_path(std::move(databasePath)), m_mode(mode),
      m_database(std::make_shared<RegistryDatabase>(m_path, mode == Mode::ReadOnly))
{
}

RegistryStore::~RegistryStore() = default;
RegistryStore::RegistryStore(RegistryStore&& other) noexcept = default;
RegistryStore& RegistryStore::operator=(RegistryStore&& other) noexcept = default;

RegistryStore& RegistryStore::currentUser()
{
    static RegistryStore store(defaultPath());
    // Keys still open on the previous database keep it alive until they close.
    if (pathEnvironmentChanged()) {
        if (const QString path = defaultPath(); store.path() != path)
            store = RegistryStore(path);
    }
    return store;
}

QString RegistryStore::defaultPath()
{
    return userConfigDirectory() + QStringLiteral("/registry.sqlite");
}

std::chrono::milliseconds RegistryStore::lockWait() const
{
    return m_database ? m_database->lockWait() : std::chrono::milliseconds(0);
}

void RegistryStore::setLockWait(std::chrono::milliseconds wait)
{
    if (m_database)
        m_database->setLockWait(wait);
}

std::chrono::milliseconds RegistryStore::fileCheckInterval() const
{
    return m_database ? m_database->fileCheckInterval() : std::chrono::milliseconds(0);
}

void RegistryStore::setFileCheckInterval(std::chrono::milliseconds interval)
{
    if (m_database)
        m_database->setFileCheckInterval(interval);
}

RegStatus RegistryStore::openKey(QStringView path, RegAccess access, RegKey& key)
{
    return root().openRelative(path, access, false, key);
}

RegStatus RegistryStore::createKey(QStringView path, RegAccess access, RegKey& key)
{
    return root().openRelative(path, access, true, key);
}

RegStatus RegistryStore::deleteKey(QStringView path)
{
    if (!m_database)
        return RegStatus::InvalidHandle;
    QStringList names;
    if (splitRegPath(path, names) != RegStatus::Success)
        return m_database->record(RegStatus::InvalidParameter);
    if (names.isEmpty())
        return m_database->record(RegStatus::AccessDenied);
    return m_database->deleteKey(names);
}

QString RegistryStore::errorText() const
{
    return m_database ? m_database->errorText() : QString();
}

RegKey RegistryStore::root() const
{
    // A moved-from store has no database; its root is then an invalid handle.
    if (!m_database)
        return {};
    return RegKey(m_database, {}, RegAccess::AllAccess);
}
