/*
 * Holds all waiting work in one deque behind one mutex, with urgent work at the front and the rest
 * in order of arrival. push() applies the bounds in a fixed order: the repeat first, then the
 * client's own bound, then the bound over all clients. Work that leaves unrun goes back to the
 * caller, so no done is called while the mutex is held.
 */
#include "RigQueue.h"

#include <algorithm>

namespace
{
// Both dones get the outcome of the one run.
RigWork::Done together(RigWork::Done first, RigWork::Done second)
{
    // An empty function must not be wrapped, since calling it would throw std::bad_function_call.
    if (!first)
        return second;
    if (!second)
        return first;
    return [first = std::move(first), second = std::move(second)](const QString& error) {
        first(error);
        second(error);
    };
}
} // namespace

std::vector<RigQueue::Dropped> RigQueue::push(RigWork work)
{
    std::vector<Dropped> dropped;
    const std::lock_guard lock(m_mutex);
    if (work.urgent) {
        m_waiting.push_front({std::move(work)});
        return dropped;
    }
    const auto sameClient = [&work](const Waiting& waiting) {
        return waiting.work.client == work.client;
    };
    // Counts the requests one entry answers: the first makes 1, each repeat adds one, and at
    // mostRepeats (8) the ninth is handed back while the entry keeps its place.
    int requests = 1;
    if (!work.what.isEmpty()) {
        const auto repeat = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) {
            return sameClient(w) && w.work.what == work.what;
        });
        if (repeat != m_waiting.end()) {
            if (repeat->requests >= mostRepeats) {
                dropped.push_back(
                    {std::move(work),
                     QStringLiteral("it waits already, asked %1 times").arg(mostRepeats)});
                return dropped;
            }
            requests = repeat->requests + 1;
            work.done = together(std::move(repeat->work.done), std::move(work.done));
            m_waiting.erase(repeat);
        }
    }
    // With eight waiting, the ninth pushes out the oldest and leaves seven, so the client is back
    // at eight once the new one is appended.
    if (std::count_if(m_waiting.begin(), m_waiting.end(), sameClient) >= perClient) {
        const auto oldest = std::find_if(m_waiting.begin(), m_waiting.end(), sameClient);
        dropped.push_back(
            {std::move(oldest->work),
             QStringLiteral("%1 newer commands of the same client wait").arg(perClient)});
        m_waiting.erase(oldest);
    }
    // Comes after the client's bound, so in a queue of exactly 64 a client with eight waiting has
    // just made room for itself, while one with fewer is refused.
    if (m_waiting.size() >= std::size_t(total)) {
        dropped.push_back(
            {std::move(work), QStringLiteral("the radio is busy, %1 commands wait").arg(total)});
        return dropped;
    }
    m_waiting.push_back({std::move(work), requests});
    return dropped;
}

std::optional<RigWork> RigQueue::pop(bool urgentOnly)
{
    const std::lock_guard lock(m_mutex);
    // Urgent work waits at the front.
    if (m_waiting.empty() || (urgentOnly && !m_waiting.front().work.urgent))
        return std::nullopt;
    RigWork work = std::move(m_waiting.front().work);
    m_waiting.pop_front();
    return work;
}

std::vector<RigWork> RigQueue::take(const RigClient& client, bool keepNewest)
{
    std::vector<RigWork> taken;
    const std::lock_guard lock(m_mutex);
    // An index past the end stands for none to keep.
    std::size_t newest = m_waiting.size();
    for (std::size_t i = m_waiting.size(); keepNewest && i-- > 0;) {
        if (m_waiting[i].work.client == client) {
            newest = i;
            break;
        }
    }
    std::deque<Waiting> kept;
    for (std::size_t i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting[i].work.client == client && i != newest)
            taken.push_back(std::move(m_waiting[i].work));
        else
            kept.push_back(std::move(m_waiting[i]));
    }
    // Both loops run in queue order, so what stays keeps its order.
    m_waiting.swap(kept);
    return taken;
}

std::vector<RigWork> RigQueue::takeAll()
{
    const std::lock_guard lock(m_mutex);
    std::vector<RigWork> taken;
    taken.reserve(m_waiting.size());
    for (Waiting& waiting : m_waiting)
        taken.push_back(std::move(waiting.work));
    m_waiting.clear();
    return taken;
}

bool RigQueue::isEmpty() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting.empty();
}

qsizetype RigQueue::size() const
{
    const std::lock_guard lock(m_mutex);
    return qsizetype(m_waiting.size());
}
