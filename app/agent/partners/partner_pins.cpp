/*
 * Reads and writes the pinned partner ids as one string list in the preferences store, turning
 * exceptions and refused writes into debug log lines so that callers need no error handling.
 */
#include "app/agent/partners/partner_pins.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"

#include <QStringList>

#include <algorithm>

namespace corvana {

QSet<QString> loadPinnedPartners()
{
    try {
        const auto list = PreferencesStore::instance().getStringList(QString::fromLatin1(partnerPinsKey));
        // Nothing stored yet counts as no pins.
        if (!list)
            return {};
        return QSet<QString>(list->cbegin(), list->cend());
    } catch (...) {
        Logger::debug(QStringLiteral("加载置顶集合失败（忽略）: ") + describeException(std::current_exception()));
    }
    return {};
}

void savePinnedPartners(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    // A QSet has no fixed order; sorting makes the same pins give the same stored list.
    std::sort(list.begin(), list.end());
    try {
        if (!PreferencesStore::instance().setStringList(QString::fromLatin1(partnerPinsKey), list))
            Logger::debug(QStringLiteral("保存置顶集合失败（忽略）: 未写入"));
    } catch (...) {
        Logger::debug(QStringLiteral("保存置顶集合失败（忽略）: ") + describeException(std::current_exception()));
    }
}

} // namespace corvana
