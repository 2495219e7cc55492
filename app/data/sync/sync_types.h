#pragma once

#include "app/core/json.h"
#include "app/data/sync/replaced_ids.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace corvana {

// The entity texts shared by the outbox, push groups, pull paths, the applier
// and the conflicts.
namespace sync_entity {
inline const QString client = QStringLiteral("client");
inline const QString contact = QStringLiteral("contact");
inline const QString project = QStringLiteral("project");
inline const QString followup = QStringLiteral("followup");
inline const QString contract = QStringLiteral("contract");
inline const QString pendingItem = QStringLiteral("pending_item");
inline const QString importBatch = QStringLiteral("import_batch");
inline const QString salesAction = QStringLiteral("sales_action");
} // namespace sync_entity

// The order in which a run pulls the types.
[[nodiscard]] const QStringList &syncPullOrder();

// A refused sync request or a sync that may not run; the text is
// "SyncException: " followed by the message.
class SyncException : public std::exception
{
public:
    explicit SyncException(QString message, std::optional<int> status = std::nullopt);
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] std::optional<int> status() const { return m_status; }
    [[nodiscard]] QString toString() const { return QStringLiteral("SyncException: ") + m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::optional<int> m_status;
    std::string m_what;
};

// The text of any failure caught in sync code, for log lines.
[[nodiscard]] QString syncErrorText(std::exception_ptr error);

struct PushResult
{
    qint64 accepted = 0;
    qint64 rejected = 0;
    std::vector<Json> conflicts{};
    // Changes kept because an answer did not account for them, still below
    // their attempt cap (the push phase only).
    qint64 unconfirmed = 0;
    // Changes the backend refused for the first time, kept for the next run.
    qint64 refusedOnce = 0;
};

struct SyncResult
{
    qint64 accepted = 0;
    qint64 rejected = 0;
    qint64 applied = 0;
    std::vector<Json> conflicts{};
    qint64 unconfirmed = 0;
    qint64 refusedOnce = 0;
    // The ids the run's pull replaced (the device's default deal merged into the backend's).
    ReplacedIds replaced{};
};

struct PullPage
{
    std::vector<Json> changes{};
    bool hasMore = false;
    std::optional<QString> serverTime{};
};

} // namespace corvana
