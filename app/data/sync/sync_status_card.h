#pragma once

#include "app/ui_kit/busy_ring.h"

#include "app/core/date_time.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QTimer;

namespace corvana {

class CorvanaButton;
class StyledLabel;
struct SyncStatus
{
    std::optional<DateTime> lastSyncAt{};
    qint64 pendingCount = 0;
    qint64 unconfirmedCount = 0; // kept by the last push: the server did not account for them
    qint64 conflictCount = 0;    // open conflicts, refused changes parked for the user among them
    // While the last run failed: its user text and when the retry starts.
    std::optional<DateTime> failedAt{};
    QString failure{};
    std::optional<DateTime> retryAt{};
};

// Over a freshly made engine's database; throws what the read throws.
QCoro::Task<SyncStatus> readSyncStatus();
// "刚刚", "N 分钟前", "N 小时前", else month/day hour:minute.
[[nodiscard]] QString formatLastSyncTime(const DateTime &time, const DateTime &now = DateTime::now());
[[nodiscard]] QString syncStatusLine(const std::optional<SyncStatus> &status, const DateTime &now = DateTime::now());
// The warning under the status line; empty while nothing is unaccounted.
[[nodiscard]] QString syncUnconfirmedLine(const std::optional<SyncStatus> &status);
// The failure of the last run with its next retry; empty while the last run went through.
[[nodiscard]] QString syncFailureLine(const std::optional<SyncStatus> &status, const DateTime &now = DateTime::now());

// The card's leading mark: a check only while the line says "数据已同步"; a
// warning while something needs a look (a failed run, changes the cloud left
// unconfirmed, open conflicts); else a clock, changes waiting for their run.
enum class SyncMark { synced, waiting, attention };
[[nodiscard]] SyncMark syncStatusMark(const std::optional<SyncStatus> &status);

// The settings card "同步状态": when the last run ended, how much waits, the
// last run's failure, and "立即同步". Read again on every show and after every
// run; the relative time moves on while shown. A failed read keeps the
// previous line.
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
    // The failure line's text while it is shown, else empty.
    [[nodiscard]] QString failureText() const;
    [[nodiscard]] bool showsWarning() const;
    [[nodiscard]] SyncMark mark() const;
    [[nodiscard]] CorvanaButton *syncButton() const { return m_button; }
    // Shows a status without reading it (screenshots, tests).
    void setStatus(std::optional<SyncStatus> status);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setSyncing(bool syncing);
    void render();

    std::optional<SyncStatus> m_status;
    bool m_syncing = false;
    quint64 m_loadGeneration = 0;
    QTimer *m_tick = nullptr;
    QWidget *m_glyph = nullptr;
    StyledLabel *m_line = nullptr;
    StyledLabel *m_unconfirmed = nullptr;
    StyledLabel *m_failure = nullptr;
    CorvanaButton *m_button = nullptr;
    BusyRing *m_spinner = nullptr;
};

} // namespace corvana
