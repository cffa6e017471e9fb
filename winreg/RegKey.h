#pragma once

#include "RegAccess.h"
#include "RegKeyHandle.h"
#include "RegStatus.h"
#include "RegType.h"
#include "RegValue.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <QStringView>
#include <memory>

class RegistryDatabase;

// An open key of the registry stand-in. It closes itself when destroyed; it can be moved, not
// copied. A default-constructed or closed key is invalid: its calls give InvalidHandle.
// Value and subkey names compare without regard to case and keep the case they were created
// with; the empty value name is the key's default value.
class RegKey
{
public:
    RegKey() = default;
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;
    Q_DISABLE_COPY(RegKey)

    // True between a successful open and close().
    bool isOpen() const { return m_database != nullptr; }
    // The rights this key was opened with.
    RegAccess access() const { return m_access; }

    // Opens an existing key below this one (subPath as for RegistryStore::openKey).
    RegStatus openSubkey(QStringView subPath, RegAccess access, RegKey& key) const;
    // Opens a key below this one, creating it and missing parents; needs AllAccess on this key.
    RegStatus createSubkey(QStringView subPath, RegAccess access, RegKey& key) const;

    // The type and data size in bytes of a value, without reading the data.
    RegStatus queryValue(QStringView name, RegType& type, quint32& size) const;
    // Type and data of a value, in one consistent read. Data larger than bufferSize gives
    // MoreData with only value.type set and value.data empty.
    RegStatus readValue(QStringView name, quint32 bufferSize, RegValue& value) const;
    // Creates or replaces a value atomically; needs AllAccess.
    RegStatus setValue(QStringView name, RegType type, QByteArrayView data);
    // Creates or replaces several values in one transaction: all of them, or on failure none;
    // needs AllAccess.
    RegStatus setValues(const QList<RegValue>& values);
    // Removes a value; needs AllAccess.
    RegStatus deleteValue(QStringView name);

    // Names of the direct subkeys, sorted without regard to case.
    RegStatus subkeyNames(QStringList& names) const;
    // All values of this key with their data, sorted by name without regard to case.
    RegStatus values(QList<RegValue>& values) const;

    // Releases the handle; calls then give InvalidHandle. Closing twice is harmless.
    void close();

private:
    friend class RegistryStore;
    RegKey(std::shared_ptr<RegistryDatabase> database, const RegKeyHandle& key, RegAccess access);
    RegStatus openRelative(QStringView subPath, RegAccess access, bool create, RegKey& key) const;
    RegStatus createRelative(QStringView subPath, RegAccess access, qint64& id) const;

    std::shared_ptr<RegistryDatabase> m_database;
    RegKeyHandle m_key;
    RegAccess m_access = RegAccess::Read;
};
