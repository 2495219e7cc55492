#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace corvana {

// The last few answers of a web tool by key, each kept 900 s, least recently
// used dropped first: the model often asks the same thing twice in one run.
class RecentResults
{
public:
    [[nodiscard]] std::optional<QString> get(const QString &key);
    void put(const QString &key, const QString &result);
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        QString key;
        qint64 storedAt = 0;
        QString result;
    };
    std::vector<Entry> m_entries;
};

} // namespace corvana
