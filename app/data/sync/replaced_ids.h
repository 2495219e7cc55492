#pragma once

#include "app/core/date_time.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace corvana {

class LocalDbSession;

// One id a sync replaced: the device's record now stands under the backend's id.
struct ReplacedId
{
    QString entityType{};
    QString oldId{};
    QString newId{};
    std::optional<QString> clientId{};
};

// The ids a run replaced, as the sync reports them to open screens.
struct ReplacedIds
{
    std::vector<ReplacedId> entries{};

    [[nodiscard]] bool isEmpty() const { return entries.empty(); }
    // The new id of `id`, or `id` itself when the run left it alone.
    [[nodiscard]] QString currentOf(const QString &id) const;
    [[nodiscard]] bool replaces(const QString &id) const;
    [[nodiscard]] bool touchesClient(const QString &clientId) const;
};

// Inside the caller's transaction: `oldId` of the type is `newId` from now on.
// Earlier entries that led to `oldId` lead to `newId`, so every lookup is one step.
void recordReplacedId(LocalDbSession &s, const ReplacedId &replaced, const DateTime &at);
// The id the record has now: `id` unless a sync replaced it.
[[nodiscard]] QString currentIdIn(LocalDbSession &s, const QString &entityType, const QString &id);
[[nodiscard]] std::optional<QString> currentIdIn(LocalDbSession &s, const QString &entityType,
                                                 const std::optional<QString> &id);
// The entries written at or after `since`, oldest first.
[[nodiscard]] ReplacedIds idsReplacedSinceIn(LocalDbSession &s, const DateTime &since);

} // namespace corvana
