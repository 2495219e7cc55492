/*
 * Keeps results in a vector ordered by use: a hit moves its entry to the back, and overflow is
 * dropped from the front.
 */
#include "app/agent/llm/web/recent_results.h"

#include "app/core/date_time.h"

namespace corvana {

namespace {
// In microseconds, the unit of storedAt.
constexpr qint64 lifetimeMicros = 900LL * 1'000'000;
constexpr size_t capacity = 20;
} // namespace

std::optional<QString> RecentResults::get(const QString &key)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->key != key)
            continue;
        if (DateTime::now().microsecondsSinceEpoch() - it->storedAt > lifetimeMicros) {
            m_entries.erase(it);
            return std::nullopt;
        }
        // Moved out first, because erase destroys the element and invalidates the iterator.
        Entry entry = std::move(*it);
        m_entries.erase(it);
        m_entries.push_back(std::move(entry));
        return m_entries.back().result;
    }
    return std::nullopt;
}

void RecentResults::put(const QString &key, const QString &result)
{
    const qint64 now = DateTime::now().microsecondsSinceEpoch();
    bool found = false;
    for (Entry &entry : m_entries)
        if (entry.key == key) {
            // A known key gets a fresh lifetime and keeps its place, so the size does not grow.
            entry.storedAt = now;
            entry.result = result;
            found = true;
        }
    if (!found)
        m_entries.push_back(Entry{key, now, result});
    while (m_entries.size() > capacity)
        m_entries.erase(m_entries.begin());
}

} // namespace corvana
