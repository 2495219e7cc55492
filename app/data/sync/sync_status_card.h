#pragma once

#include "app/ui_kit/busy_ring.h"

#include "app/core/date_time.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

class CorvanaButton;
class StyledLabel;
struct SyncStatus
{
    std::optional<DateTime> lastSyncAt{};
    qint64 pendingCount = 0;
    qint64 unconfirmedCount = 0; // kept by the last push: the server did not account for them
};

// Over a freshly made engine's database; throws what the read throws.
QCoro::Task<SyncStatus> readSyncStatus();
// "刚刚", "N 分钟前", "N 小时前", else month/day hour:minute.
[[nodiscard]] QString formatLastSyncTime(const DateTime &time, const DateTime &now = DateTime::now());
[[nodiscard]] QString syncStatusLine(const std::optional<SyncStatus> &status, const DateTime &now = DateTime::now());
// The warning under the status line; empty while nothing is unaccounted.
[[nodiscard]] QString syncUnconfirmedLine(const std::optional<SyncStatus> &status);

// The settings card "同步状态": when the last run ended, how much waits, and
// "立即同步". A failed read keeps the previous line.
class SyncStatusCard : public QWidget
{
    Q_OBJECT
public:
    explicit SyncStatusCard(QWidget *parent = nullptr);

    QCoro::Task<> loadStatus();
    QCoro::Task<> manualSync();

    [[nodiscard]] bool isSyncing() const { return m_syncing; }
    [[nodiscard]] QString statusText() const;
    // The warning line's text while it is shown, else empty.
    [[nodiscard]] QString unconfirmedText() const;
    [[nodiscard]] CorvanaButton *syncButton() const { return m_button; }
    // Shows a status without reading it (screenshots, tests).
    void setStatus(std::optional<SyncStatus> status);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setSyncing(bool syncing);

    std::optional<SyncStatus> m_status;
    bool m_syncing = false;
    bool m_loadedOnce = false;
    StyledLabel *m_line = nullptr;
    StyledLabel *m_unconfirmed = nullptr;
    CorvanaButton *m_button = nullptr;
    BusyRing *m_spinner = nullptr;
};

} // namespace corvana
