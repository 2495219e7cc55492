#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// One client the screenshot editor may propose.
struct CaptureSuggestion
{
    std::optional<QString> id;
    QString companyName;
    std::optional<QString> contactName;
    std::optional<DateTime> lastActiveAt;
};

using CaptureStoredList = QList<QMap<QString, QString>>;

// The editor's customer proposals, as the application gives them to the host:
// the backend's client autocomplete through the application's own client (its
// session headers and time-outs), and the editor's two stored lists kept per
// account (server, space and user), so that no proposal crosses to another
// space or account.
namespace CaptureSuggestions {

inline const QString path = QStringLiteral("/api/v1/clients/autocomplete");

// The first 100 clients; none for a failed, non-2xx or unreadable answer, or
// when the account changed while it was on its way.
[[nodiscard]] QCoro::Task<std::optional<QList<CaptureSuggestion>>> preload();
// The first 8 clients matching `query` (sent as one "search" value).
[[nodiscard]] QCoro::Task<std::optional<QList<CaptureSuggestion>>> search(QString query);

// The answer's "items", read one by one; none without an "items" array.
[[nodiscard]] std::optional<QList<CaptureSuggestion>> readItems(const Json &body);

// The current account's suffix of the stored lists' keys.
[[nodiscard]] QString scopeSuffix();
[[nodiscard]] CaptureStoredList readList(const QString &key);
void writeList(const QString &key, const CaptureStoredList &list);
// Every stored proposal list of this device (the logout's clean-up).
void clearStoredLists();

} // namespace CaptureSuggestions

} // namespace corvana
