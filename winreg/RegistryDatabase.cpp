#include "RegistryDatabase.h"

#include "RegPath.h"
#include "SqliteStatement.h"
#include "SqliteTransaction.h"
#include "UserConfigDirectory.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace
{
// Marks the file as ours ("VREG"), so that another SQLite file is not mistaken for a hive.
constexpr qint64 kApplicationId = 0x56524547;
constexpr qint64 kSchemaVersion = 1;
// Paths up to this depth are looked up in one statement (SQLite joins at most 64 tables).
constexpr qsizetype kMaxJoinedNames = 32;
// Names compare without regard to case through this folded form; the name itself keeps its
// case.
constexpr const char* kSchema = R"sql(
    CREATE TABLE regkeys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL,
                         fold TEXT NOT NULL);
    CREATE UNIQUE INDEX regkeys_child ON regkeys(parent, fold);
    INSERT INTO regkeys(id, parent, name, fold) VALUES(1, NULL, '', '');
    CREATE TABLE regvalues(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,
                           type INTEGER NOT NULL, data BLOB NOT NULL,
                           PRIMARY KEY(key, fold)) WITHOUT ROWID;
    PRAGMA application_id = 1448232263;
    PRAGMA user_version = 1;
)sql";
static_assert(kApplicationId == 1448232263);

// The key and all keys below it.
constexpr const char* kSubtree = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
                                 "SELECT k.id FROM regkeys k JOIN tree t ON k.parent = t.id) ";

QString fold(QStringView name)
{
    return name.toString().toCaseFolded();
}

bool createPrivateFile(const QByteArray& path)
{
    // SQLite gives its -wal and -shm files the mode of the database file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
} // namespace

RegistryDatabase::RegistryDatabase(QString path, bool forceReadOnly)
    : m_path(std::move(path)), m_forceReadOnly(forceReadOnly)
{
}

RegistryDatabase::~RegistryDatabase()
{
    // Ending on replaced files, SQLite would leave the old file's WAL to the new file, or
    // checkpoint through a stale index and remove the WAL that others now use: the files are
    // left as the next call would have left them.
    bool walEmptied = false;
    const DatabaseFileWatch::Replaced replaced = m_files.check(true);
    if (replaced && !leaveReplaced(replaced, true, walEmptied))
        sqlite3_db_config(m_connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
}

void RegistryDatabase::setLockWait(std::chrono::milliseconds wait)
{
    m_lockWait = wait;
    if (m_connection)
        sqlite3_busy_timeout(m_connection, int(wait.count()));
}

void RegistryDatabase::setFileCheckInterval(std::chrono::milliseconds interval)
{
    m_files.setInterval(interval);
}

RegStatus RegistryDatabase::open()
{
    return connect(false);
}

RegStatus RegistryDatabase::connect(bool beforeWrite)
{
    bool walEmptied = false;
    if (m_connection) {
        const DatabaseFileWatch::Replaced replaced = m_files.check(beforeWrite);
        if (!replaced)
            return RegStatus::Success;
        // Until it can leave, reads go on with the old files; a write would be lost there.
        if (!leaveReplaced(replaced, beforeWrite, walEmptied))
            return beforeWrite ? fail(RegStatus::CantWrite,
                                      QStringLiteral("replaced at its path while another program "
                                                     "still reads the old file"))
                               : RegStatus::Success;
        if (replaced.database)
            ++m_moves;
    }
    const RegStatus status = openConnection(walEmptied);
    if (status != RegStatus::Success)
        close();
    else
        m_files.attach(m_connection, m_cache.attach(m_connection));
    return status;
}

RegStatus RegistryDatabase::connectTo(const RegKeyHandle& key, bool beforeWrite)
{
    const RegStatus status = connect(beforeWrite);
    if (status == RegStatus::Success && key.id != RegKeyHandle::kRootId && key.files != m_moves)
        return record(RegStatus::KeyDeleted);
    return status;
}

bool RegistryDatabase::leaveReplaced(DatabaseFileWatch::Replaced replaced, bool beforeWrite,
                                     bool& walEmptied)
{
    // What the connection's WAL holds goes into the database file it has open first where it
    // would otherwise be lost or misread:
    // - The database file was replaced, and the WAL at the path, still the old file's, holds
    //   its latest pages, which SQLite would take for pages of the new file. They are moved
    //   while nobody uses the new file yet; once someone does, the WAL may hold its pages
    //   instead.
    // - The WAL was removed with its index: what was committed since the last checkpoint is
    //   only in the WAL this connection still has open.
    // With the index replaced and the WAL still at its path, this connection's view of the WAL
    // is stale: it must not checkpoint at all.
    const bool emptyWal =
        replaced.database ? !replaced.index && !m_files.replacementInUse() : m_files.walOrphaned();
    if (emptyWal && !checkpoint(beforeWrite))
        return false;
    walEmptied = emptyWal;
    // Closing would checkpoint too, and as the last user of the old file remove the WAL and
    // index files by their paths, which now belong to the new file.
    sqlite3_db_config(m_connection, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
    return true;
}

bool RegistryDatabase::checkpoint(bool wait)
{
    // A reader of an older snapshot keeps the pages after it in the WAL. Reads wait for no one:
    // a later look tries again.
    sqlite3_busy_timeout(m_connection, wait ? int(m_lockWait.count()) : 0);
    int frames = -1;
    int moved = -1;
    sqlite3_wal_checkpoint_v2(m_connection, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &moved);
    sqlite3_busy_timeout(m_connection, int(m_lockWait.count()));
    // Frames that are in the database file are ignored by new readers, also when a reader
    // kept the WAL from being emptied.
    return frames >= 0 && moved == frames;
}

void RegistryDatabase::close()
{
    m_files.detach();
    m_cache.detach();
    for (sqlite3_stmt* prepared : std::as_const(m_prepared))
        sqlite3_finalize(prepared);
    m_prepared.clear();
    sqlite3_close_v2(m_connection);
    m_connection = nullptr;
}

RegStatus RegistryDatabase::openConnection(bool walEmptied)
{
    const QFileInfo file(m_path);
    const QByteArray name = QFile::encodeName(file.absoluteFilePath());
    m_readOnly = m_forceReadOnly;
    if (!file.exists()) {
        if (m_readOnly)
            return fail(RegStatus::CantOpen, QStringLiteral("does not exist"));
        if (!makePrivateFolder(file.absolutePath()) || !createPrivateFile(name))
            return fail(RegStatus::CantOpen, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!file.isFile()) {
        // Opening a FIFO to read waits for a writer without end.
        return fail(RegStatus::CantOpen, QStringLiteral("not a file"));
    } else if (!m_readOnly) {
        // WAL needs to write its side files next to the database as well.
        const QByteArray folder = QFile::encodeName(file.absolutePath());
        m_readOnly =
            ::access(name.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK) != 0;
    }
    const int flags = m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int result = sqlite3_open_v2(name.constData(), &m_connection, flags, nullptr);
    if (result != SQLITE_OK)
        return failure(result, RegStatus::CantOpen);
    sqlite3_busy_timeout(m_connection, int(m_lockWait.count()));
    if (m_files.replacedFilesStillOpen())
        return fail(RegStatus::CantOpen,
                    QStringLiteral("another connection of this program still uses the files "
                                   "that were replaced at this path"));
    if (const qint64 holder = walEmptied ? 0 : DatabaseFileWatch::foreignIndexHolder(m_connection))
        return fail(RegStatus::CantOpen,
                    QStringLiteral("its WAL still belongs to the file that was replaced at this "
                                   "path, which process %1 has open")
                        .arg(holder));
    return prepareSchema();
}

RegStatus RegistryDatabase::prepareSchema()
{
    qint64 applicationId = 0;
    qint64 version = 0;
    qint64 objects = 0;
    {
        SqliteStatement check(m_connection,
                              "SELECT (SELECT application_id FROM pragma_application_id), "
                              "(SELECT user_version FROM pragma_user_version), "
                              "(SELECT count(*) FROM sqlite_master)");
        if (const int result = check.step(); result != SQLITE_ROW)
            return failure(result, RegStatus::CantRead);
        applicationId = check.columnInt(0);
        version = check.columnInt(1);
        objects = check.columnInt(2);
    }
    if (applicationId == kApplicationId && version == kSchemaVersion)
        return record(RegStatus::Success);
    if (applicationId != 0 || version != 0 || objects != 0)
        return fail(RegStatus::BadDb, QStringLiteral("not a registry database of this version"));
    if (m_readOnly)
        return fail(RegStatus::CantOpen, QStringLiteral("empty and read-only"));
    return createSchema();
}

RegStatus RegistryDatabase::createSchema()
{
    int result = sqlite3_exec(m_connection, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        return failure(result, RegStatus::CantWrite);
    return change({}, [this] {
        // Another process may have created the schema while this one waited for the lock.
        SqliteStatement check(m_connection, "SELECT application_id FROM pragma_application_id");
        if (check.step() == SQLITE_ROW && check.columnInt(0) == kApplicationId)
            return RegStatus::Success;
        const int created = sqlite3_exec(m_connection, kSchema, nullptr, nullptr, nullptr);
        return created == SQLITE_OK ? RegStatus::Success : failure(created, RegStatus::CantWrite);
    });
}

SqliteStatement RegistryDatabase::statement(const char* sql)
{
    if (sqlite3_stmt* prepared = m_prepared.value(sql))
        return SqliteStatement(prepared);
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(m_connection, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(prepared);
        return SqliteStatement(m_connection, sql); // its step() reports the failure
    }
    m_prepared.insert(sql, prepared);
    return SqliteStatement(prepared);
}

RegStatus RegistryDatabase::failure(int sqliteResult, RegStatus ioStatus)
{
    RegStatus status = ioStatus;
    switch (sqliteResult & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        status = RegStatus::BadDb;
        break;
    case SQLITE_CANTOPEN:
        status = RegStatus::CantOpen;
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        status = RegStatus::AccessDenied;
        break;
    case SQLITE_BUSY:
        return fail(status, QStringLiteral("busy, another program kept it locked for %1 s")
                                .arg(double(m_lockWait.count()) / 1000.0));
    default:
        break;
    }
    const char* message =
        m_connection ? sqlite3_errmsg(m_connection) : sqlite3_errstr(sqliteResult);
    return fail(status, QString::fromUtf8(message));
}

RegStatus RegistryDatabase::fail(RegStatus status, const QString& detail)
{
    m_errorText = QStringLiteral("%1 %2: %3").arg(regStatusText(status), m_path, detail);
    return status;
}

RegStatus RegistryDatabase::record(RegStatus status)
{
    m_errorText = status == RegStatus::Success ? QString() : regStatusText(status);
    return status;
}

RegStatus RegistryDatabase::refuseWrite()
{
    return fail(RegStatus::AccessDenied, m_forceReadOnly
                                             ? QStringLiteral("opened read-only")
                                             : QStringLiteral("read-only, this user may not "
                                                              "write the file or its folder"));
}

RegStatus RegistryDatabase::keyExists(qint64 key)
{
    SqliteStatement exists = statement("SELECT 1 FROM regkeys WHERE id = ?1");
    const int result = exists.bind(1, key).step();
    if (result == SQLITE_ROW)
        return record(RegStatus::Success);
    return result == SQLITE_DONE ? record(RegStatus::KeyDeleted)
                                 : failure(result, RegStatus::CantRead);
}

RegStatus RegistryDatabase::absent(int stepResult, qint64 key)
{
    if (stepResult != SQLITE_DONE)
        return failure(stepResult, RegStatus::CantRead);
    const RegStatus status = keyExists(key);
    return status == RegStatus::Success ? record(RegStatus::FileNotFound) : status;
}

RegStatus RegistryDatabase::childKey(qint64 parent, const QString& name, qint64& id)
{
    SqliteStatement find = statement("SELECT id FROM regkeys WHERE parent = ?1 AND fold = ?2");
    const int result = find.bind(1, parent).bind(2, fold(name)).step();
    if (result != SQLITE_ROW)
        return result == SQLITE_DONE ? record(RegStatus::FileNotFound)
                                     : failure(result, RegStatus::CantRead);
    id = find.columnInt(0);
    return record(RegStatus::Success);
}

RegStatus RegistryDatabase::findKey(const RegKeyHandle& from, const QStringList& names, qint64& id)
{
    if (const RegStatus status = connectTo(from, false); status != RegStatus::Success)
        return status;
    return names.size() > kMaxJoinedNames ? findKeyByNames(from.id, names, id)
                                          : findKeyInOne(from.id, names, id);
}

RegStatus RegistryDatabase::openPath(const RegKeyHandle& from, QStringView path, bool writable,
                                     qint64& id)
{
    // Connecting first: it may move the connection to a replaced file, which forgets the
    // answers.
    if (const RegStatus status = connectTo(from, false); status != RegStatus::Success)
        return status;
    // Only well-formed paths are kept.
    const QString asked = path.toString();
    const RegistryReadCache::Key* kept = m_cache.key(from.id, asked);
    QStringList names;
    if (!kept && splitRegPath(path, names) != RegStatus::Success)
        return record(RegStatus::InvalidParameter);
    if (writable && m_readOnly)
        return refuseWrite();
    if (kept) {
        id = kept->id;
        return record(kept->status);
    }
    const RegStatus status = findKey(from, names, id);
    m_cache.keepKey(from.id, asked, {status, id});
    return status;
}

RegStatus RegistryDatabase::findKeyInOne(qint64 from, const QStringList& names, qint64& id)
{
    // The whole path in one statement: every statement is a read transaction of its own, and
    // each costs file locks.
    SqliteStatement find = statement(pathSql(names.size()));
    find.bind(1, from);
    for (qsizetype i = 0; i < names.size(); ++i)
        find.bind(int(i) + 2, fold(names[i]));
    const int result = find.step();
    if (result != SQLITE_ROW)
        return absent(result, from);
    id = find.columnInt(0);
    return record(RegStatus::Success);
}

RegStatus RegistryDatabase::findKeyByNames(qint64 from, const QStringList& names, qint64& id)
{
    RegStatus status = keyExists(from);
    qint64 current = from;
    for (qsizetype i = 0; i < names.size() && status == RegStatus::Success; ++i)
        status = childKey(current, names[i], current);
    if (status == RegStatus::Success)
        id = current;
    return status;
}

const char* RegistryDatabase::pathSql(qsizetype depth)
{
    QByteArray& sql = m_pathSql[depth];
    if (sql.isEmpty()) {
        sql = "SELECT k" + QByteArray::number(depth) + ".id FROM regkeys k0";
        for (qsizetype i = 1; i <= depth; ++i) {
            const QByteArray k = "k" + QByteArray::number(i);
            sql += " JOIN regkeys " + k + " ON " + k + ".parent = k" + QByteArray::number(i - 1) +
                   ".id AND " + k + ".fold = ?" + QByteArray::number(i + 1);
        }
        sql += " WHERE k0.id = ?1";
    }
    return sql.constData();
}

RegStatus RegistryDatabase::createKey(const RegKeyHandle& from, const QStringList& names,
                                      qint64& id)
{
    // Looking for replaced files at once: the id found is to be written to next.
    if (const RegStatus status = connectTo(from, true); status != RegStatus::Success)
        return status;
    const RegStatus found = findKey(from, names, id);
    return found == RegStatus::FileNotFound ? insertMissingKeys(from, names, id) : found;
}

RegStatus RegistryDatabase::insertMissingKeys(const RegKeyHandle& from, const QStringList& names,
                                              qint64& id)
{
    // Another process may create some of them meanwhile: look again inside the transaction.
    return change(from, [&] {
        RegStatus status = keyExists(from.id);
        qint64 current = from.id;
        for (qsizetype i = 0; i < names.size() && status == RegStatus::Success; ++i) {
            status = childKey(current, names[i], current);
            if (status == RegStatus::FileNotFound)
                status = insertKey(current, names[i], current);
        }
        if (status == RegStatus::Success)
            id = current;
        return status;
    });
}

RegStatus RegistryDatabase::insertKey(qint64 parent, const QString& name, qint64& id)
{
    SqliteStatement insert =
        statement("INSERT INTO regkeys(parent, name, fold) VALUES(?1, ?2, ?3)");
    const int result = insert.bind(1, parent).bind(2, name).bind(3, fold(name)).step();
    if (result != SQLITE_DONE)
        return failure(result, RegStatus::CantWrite);
    id = sqlite3_last_insert_rowid(m_connection);
    return record(RegStatus::Success);
}

RegStatus RegistryDatabase::deleteKey(const QStringList& names)
{
    qint64 id = 0;
    // Looking for replaced files at once: the id found is to be written to next.
    RegStatus status = connect(true);
    if (status == RegStatus::Success)
        status = findKey({}, names, id);
    if (status != RegStatus::Success)
        return status;
    const RegKeyHandle key = handle(id);
    return change(key, [&] {
        if (const RegStatus status = keyExists(key.id); status != RegStatus::Success)
            return status;
        const QByteArray subtree(kSubtree);
        for (const char* remove : {"DELETE FROM regvalues WHERE key IN (SELECT id FROM tree)",
                                   "DELETE FROM regkeys WHERE id IN (SELECT id FROM tree)"}) {
            SqliteStatement statement(m_connection, (subtree + remove).constData());
            if (const int result = statement.bind(1, key.id).step(); result != SQLITE_DONE)
                return failure(result, RegStatus::CantWrite);
        }
        return RegStatus::Success;
    });
}

RegStatus RegistryDatabase::queryValue(const RegKeyHandle& key, QStringView name, RegType& type,
                                       quint32& size)
{
    RegValue row;
    const RegStatus status = valueRow(key, name, row);
    if (status == RegStatus::Success) {
        type = row.type;
        size = quint32(row.data.size());
    }
    return status;
}

RegStatus RegistryDatabase::readValue(const RegKeyHandle& key, QStringView name, quint32 bufferSize,
                                      RegValue& value)
{
    // Type and data come from one row, that is from one snapshot of the database.
    RegValue row;
    if (const RegStatus status = valueRow(key, name, row); status != RegStatus::Success)
        return status;
    value = std::move(row);
    if (value.data.size() <= qsizetype(bufferSize))
        return RegStatus::Success;
    value.data.clear();
    return record(RegStatus::MoreData);
}

RegStatus RegistryDatabase::valueRow(const RegKeyHandle& key, QStringView name, RegValue& row)
{
    if (const RegStatus status = connectTo(key, false); status != RegStatus::Success)
        return status;
    const QString asked = name.toString();
    if (const RegistryReadCache::Value* kept = m_cache.value(key.id, asked)) {
        row = kept->value;
        return record(kept->status);
    }
    SqliteStatement read =
        statement("SELECT name, type, data FROM regvalues WHERE key = ?1 AND fold = ?2");
    const int result = read.bind(1, key.id).bind(2, fold(name)).step();
    RegStatus status = RegStatus::Success;
    if (result == SQLITE_ROW) {
        row = {read.columnText(0), RegType(read.columnInt(1)), read.columnBlob(2)};
        status = record(RegStatus::Success);
    } else {
        status = absent(result, key.id);
    }
    m_cache.keepValue(key.id, asked, {status, row});
    return status;
}

RegStatus RegistryDatabase::setValue(const RegKeyHandle& key, QStringView name, RegType type,
                                     QByteArrayView data)
{
    return change(key, [&] {
        if (const RegStatus status = keyExists(key.id); status != RegStatus::Success)
            return status;
        return upsertValue(key.id, name, type, data);
    });
}

RegStatus RegistryDatabase::setValues(const RegKeyHandle& key, const QList<RegValue>& values)
{
    return change(key, [&] {
        RegStatus status = keyExists(key.id);
        for (auto value = values.begin(); status == RegStatus::Success && value != values.end();
             ++value)
            status = upsertValue(key.id, value->name, value->type, value->data);
        return status;
    });
}

RegStatus RegistryDatabase::upsertValue(qint64 key, QStringView name, RegType type,
                                        QByteArrayView data)
{
    // An existing value keeps the spelling of its name.
    SqliteStatement upsert = statement("INSERT INTO regvalues(key, name, fold, type, data) "
                                       "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(key, fold) DO "
                                       "UPDATE SET type = excluded.type, data = excluded.data");
    upsert.bind(1, key).bind(2, name.toString()).bind(3, fold(name)).bind(4, qint64(type));
    const int result = upsert.bindBlob(5, data).step();
    return result == SQLITE_DONE ? RegStatus::Success : failure(result, RegStatus::CantWrite);
}

RegStatus RegistryDatabase::deleteValue(const RegKeyHandle& key, QStringView name)
{
    return change(key, [&] {
        SqliteStatement remove = statement("DELETE FROM regvalues WHERE key = ?1 AND fold = ?2");
        const int result = remove.bind(1, key.id).bind(2, fold(name)).step();
        if (result != SQLITE_DONE)
            return failure(result, RegStatus::CantWrite);
        return sqlite3_changes(m_connection) == 0 ? absent(SQLITE_DONE, key.id)
                                                  : RegStatus::Success;
    });
}

RegStatus RegistryDatabase::subkeyNames(const RegKeyHandle& key, QStringList& names)
{
    names.clear();
    return listRows("SELECT name FROM regkeys WHERE parent = ?1 ORDER BY fold", key,
                    [&](const SqliteStatement& row) { names.append(row.columnText(0)); });
}

RegStatus RegistryDatabase::values(const RegKeyHandle& key, QList<RegValue>& values)
{
    values.clear();
    return listRows(
        "SELECT name, type, data FROM regvalues WHERE key = ?1 ORDER BY fold", key,
        [&](const SqliteStatement& row) {
            values.append({row.columnText(0), RegType(row.columnInt(1)), row.columnBlob(2)});
        });
}

RegStatus RegistryDatabase::listRows(const char* sql, const RegKeyHandle& key,
                                     const std::function<void(const SqliteStatement&)>& takeRow)
{
    RegStatus status = connectTo(key, false);
    if (status == RegStatus::Success)
        status = keyExists(key.id);
    if (status != RegStatus::Success)
        return status;
    SqliteStatement list = statement(sql);
    int result = list.bind(1, key.id).step();
    for (; result == SQLITE_ROW; result = list.step())
        takeRow(list);
    return result == SQLITE_DONE ? record(RegStatus::Success)
                                 : failure(result, RegStatus::CantRead);
}

RegStatus RegistryDatabase::change(const RegKeyHandle& key, const std::function<RegStatus()>& body)
{
    if (const RegStatus status = connectTo(key, true); status != RegStatus::Success)
        return status;
    if (m_readOnly)
        return refuseWrite();
    SqliteTransaction transaction(m_connection);
    if (transaction.beginResult() != SQLITE_OK)
        return failure(transaction.beginResult(), RegStatus::CantWrite);
    m_cache.clear();
    if (const RegStatus status = body(); status != RegStatus::Success)
        return status;
    const int result = transaction.commit();
    return result == SQLITE_OK ? record(RegStatus::Success) : failure(result, RegStatus::CantWrite);
}
