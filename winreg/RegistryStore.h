#pragma once

#include "RegAccess.h"
#include "RegKey.h"
#include "RegStatus.h"

#include <QString>
#include <QStringView>
#include <chrono>
#include <memory>

class RegistryDatabase;

// The current-user hive of the registry stand-in: a tree of keys holding typed values, kept in
// one SQLite database that several processes may use at once (WAL mode; writes in short
// IMMEDIATE transactions). Calls return a status and never throw; a corrupt or unreadable
// database gives BadDb, CantOpen or CantRead. Use a store and its keys on one thread.
//
// Paths are relative to the hive's root, segments separated by backslashes; one leading and
// one trailing backslash are allowed ("\Software\Vandrel\" is "Software\Vandrel"), the empty
// path is the root itself.
class RegistryStore
{
public:
    // How the database is opened. Automatic: read-write unless this user may not write the
    // file or its folder. ReadOnly: always read-only, so that AllAccess is refused.
    enum class Mode { Automatic, ReadOnly };

    // A store over the database file at databasePath, opened (and created with mode 0600 in a
    // 0700 folder when missing and writable) by the first call that needs it.
    explicit RegistryStore(QString databasePath, Mode mode = Mode::Automatic);
    ~RegistryStore();
    // A moved-from store is empty: its calls give InvalidHandle.
    RegistryStore(RegistryStore&& other) noexcept;
    RegistryStore& operator=(RegistryStore&& other) noexcept;
    Q_DISABLE_COPY(RegistryStore)

    // The current user's store at defaultPath(); it follows a change of that path.
    static RegistryStore& currentUser();
    // $XDG_CONFIG_HOME/vandrel/registry.sqlite, with ~/.config when the variable is unset.
    static QString defaultPath();

    // The database file this store uses.
    QString path() const { return m_path; }
    // The mode the store was made with.
    Mode mode() const { return m_mode; }
    // How long a call waits for another process's lock before it fails with CantRead or
    // CantWrite: 5 s unless set. Reads of a key that exists never wait for a writer.
    std::chrono::milliseconds lockWait() const;
    void setLockWait(std::chrono::milliseconds wait);
    // A sync or backup program may put another database file in place, or the WAL index file
    // may be removed; the store then moves to the files now at the path, and keys opened in a
    // replaced database file answer KeyDeleted. Writes look for that first, reads when this
    // interval has passed since the last look: 1 s unless set. While another program still
    // reads an older state of the old file, the store stays with it and writes give CantWrite;
    // while the WAL at the path still belongs to a replaced file that another process, or
    // another store of this one, has open, opening gives CantOpen.
    std::chrono::milliseconds fileCheckInterval() const;
    void setFileCheckInterval(std::chrono::milliseconds interval);

    // Opens an existing key.
    RegStatus openKey(QStringView path, RegAccess access, RegKey& key);
    // Opens a key, creating it and any missing parents (needs a writable store).
    RegStatus createKey(QStringView path, RegAccess access, RegKey& key);
    // Deletes a key with all its subkeys and values; the root cannot be deleted.
    RegStatus deleteKey(QStringView path);

    // What went wrong in the last failed call of this store or its keys, naming the database
    // file (for messages); empty when the last call succeeded.
    QString errorText() const;

private:
    RegKey root() const;

    QString m_path;
    Mode m_mode = Mode::Automatic;
    std::shared_ptr<RegistryDatabase> m_database;
};
