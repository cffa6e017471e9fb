/*
 * Checks the calls made on one registry key and passes them on, with the key's handle, to the
 * RegistryDatabase it shares. An empty m_database is the closed state, in which calls answer
 * InvalidHandle. Other refusals decided here go through the database's record() or refuseWrite(),
 * and its own statuses come back unchanged. Opening and creating meet in openRelative(), whose new
 * key shares ownership of the database and so keeps it alive after this key is closed.
 */
#include "RegKey.h"

#include "RegPath.h"
#include "RegistryDatabase.h"

#include <algorithm>

namespace
{
// Longest value name, as in the Windows registry.
constexpr qsizetype kMaxValueNameLength = 16383;
} // namespace

RegKey::RegKey(std::shared_ptr<RegistryDatabase> database, const RegKeyHandle& key,
               RegAccess access)
    : m_database(std::move(database)), m_key(key), m_access(access)
{
}

RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&& other) noexcept = default;
RegKey& RegKey::operator=(RegKey&& other) noexcept = default;

void RegKey::close()
{
    // The handle and the access stay behind, but no method uses them without a database.
    m_database.reset();
}

RegStatus RegKey::openSubkey(QStringView subPath, RegAccess access, RegKey& key) const
{
    return openRelative(subPath, access, false, key);
}

RegStatus RegKey::createSubkey(QStringView subPath, RegAccess access, RegKey& key) const
{
    return openRelative(subPath, access, true, key);
}

RegStatus RegKey::openRelative(QStringView subPath, RegAccess access, bool create,
                               RegKey& key) const
{
    // Done first, so that key is closed after any failure. It must not be this same object, which
    // would lose its database here and answer InvalidHandle.
    key.close();
    if (!m_database)
        return RegStatus::InvalidHandle;
    qint64 id = 0;
    // Opening does not look at this key's own access, so a key opened for Read can still open a
    // subkey for AllAccess; creating needs AllAccess on this key.
    const RegStatus status =
        create ? createRelative(subPath, access, id)
               : m_database->openPath(m_key, subPath, access == RegAccess::AllAccess, id);
    if (status == RegStatus::Success)
        key = RegKey(m_database, m_database->handle(id), access);
    return status;
}

RegStatus RegKey::createRelative(QStringView subPath, RegAccess access, qint64& id) const
{
    QStringList names;
    // The path is checked before the rights: a malformed one gives InvalidParameter even on a Read
    // key.
    if (splitRegPath(subPath, names) != RegStatus::Success)
        return m_database->record(RegStatus::InvalidParameter);
    if (m_access != RegAccess::AllAccess)
        return m_database->record(RegStatus::AccessDenied);
    if (const RegStatus status = m_database->open(); status != RegStatus::Success)
        return status;
    // A store that may not be written refuses write access the way a registry refuses it.
    if (access == RegAccess::AllAccess && m_database->isReadOnly())
        return m_database->refuseWrite();
    // A request for Read access gets here on a read-only store too, and createKey() settles it.
    return m_database->createKey(m_key, names, id);
}

RegStatus RegKey::queryValue(QStringView name, RegType& type, quint32& size) const
{
    if (!m_database)
        return RegStatus::InvalidHandle;
    return m_database->queryValue(m_key, name, type, size);
}

RegStatus RegKey::readValue(QStringView name, quint32 bufferSize, RegValue& value) const
{
    if (!m_database)
        return RegStatus::InvalidHandle;
    return m_database->readValue(m_key, name, bufferSize, value);
}

RegStatus RegKey::setValue(QStringView name, RegType type, QByteArrayView data)
{
    if (!m_database)
        return RegStatus::InvalidHandle;
    if (m_access != RegAccess::AllAccess)
        return m_database->record(RegStatus::AccessDenied);
    // Counted in UTF-16 units: 16383 pass, 16384 are refused.
    if (name.size() > kMaxValueNameLength)
        return m_database->record(RegStatus::InvalidParameter);
    return m_database->setValue(m_key, name, type, data);
}

RegStatus RegKey::setValues(const QList<RegValue>& values)
{
    if (!m_database)
        return RegStatus::InvalidHandle;
    if (m_access != RegAccess::AllAccess)
        return m_database->record(RegStatus::AccessDenied);
    // All names are checked before anything is handed over, so one overlong name among three
    // leaves all three unset.
    const bool nameTooLong = std::any_of(values.begin(), values.end(), [](const RegValue& value) {
        return value.name.size() > kMaxValueNameLength;
    });
    if (nameTooLong)
        return m_database->record(RegStatus::InvalidParameter);
    return m_database->setValues(m_key, values);
}

RegStatus RegKey::deleteValue(QStringView name)
{
    if (!m_database)
        return RegStatus::InvalidHandle;
    if (m_access != RegAccess::AllAccess)
        return m_database->record(RegStatus::AccessDenied);
    return m_database->deleteValue(m_key, name);
}

RegStatus RegKey::subkeyNames(QStringList& names) const
{
    // Emptied before the check, so a closed key leaves no names of an earlier call behind.
    names.clear();
    if (!m_database)
        return RegStatus::InvalidHandle;
    return m_database->subkeyNames(m_key, names);
}

RegStatus RegKey::values(QList<RegValue>& values) const
{
    values.clear();
    if (!m_database)
        return RegStatus::InvalidHandle;
    return m_database->values(m_key, values);
}
