/*
 * Serves lookup answers from memory for as long as the database is unchanged. Both lookups pass
 * through holds(), which asks the watch whether the WAL index header differs and, if so, empties
 * both tables before they are searched. With the watch detached nothing is served or stored, so
 * the caller reads the database each time.
 */
#include "RegistryReadCache.h"

namespace
{
// Larger data is read afresh every time rather than kept.
constexpr qsizetype kMaxKeptData = 64 * 1024;
} // namespace

bool RegistryReadCache::attach(sqlite3* connection)
{
    clear();
    return m_watch.attach(connection);
}

void RegistryReadCache::detach()
{
    m_watch.detach();
    clear();
}

void RegistryReadCache::clear()
{
    m_keys.clear();
    m_values.clear();
}

bool RegistryReadCache::holds()
{
    if (!m_watch.isAttached())
        return false;
    // changed() also takes the new header as seen, so the answers must go now: the next call would
    // report no change.
    if (m_watch.changed())
        clear();
    return true;
}

bool RegistryReadCache::isAnswer(RegStatus status)
{
    return status == RegStatus::Success || status == RegStatus::FileNotFound ||
           status == RegStatus::KeyDeleted;
}

// The pointer leads into the hash, so use it before the next lookup, keepKey() or clear().
const RegistryReadCache::Key* RegistryReadCache::key(qint64 from, const QString& path)
{
    if (!holds())
        return nullptr;
    const auto found = m_keys.constFind({from, path});
    return found == m_keys.cend() ? nullptr : &*found;
}

const RegistryReadCache::Value* RegistryReadCache::value(qint64 key, const QString& name)
{
    if (!holds())
        return nullptr;
    const auto found = m_values.constFind({key, name});
    return found == m_values.cend() ? nullptr : &*found;
}

void RegistryReadCache::keepKey(qint64 from, const QString& path, const Key& answer)
{
    if (m_watch.isAttached() && isAnswer(answer.status))
        m_keys.insert({from, path}, answer);
}

void RegistryReadCache::keepValue(qint64 key, const QString& name, const Value& answer)
{
    if (m_watch.isAttached() && isAnswer(answer.status) && answer.value.data.size() <= kMaxKeptData)
        m_values.insert({key, name}, answer);
}
