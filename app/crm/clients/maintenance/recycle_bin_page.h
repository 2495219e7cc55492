#pragma once

#include "app/crm/clients/maintenance/client_maintenance_records.h"
#include "app/core/date_time.h"
#include "app/ui_kit/page_frame.h"

#include <QPointer>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class ClientRepository;

inline const QString clientRecycleBinRoute = QStringLiteral("/client-recycle-bin");

// "删除于" time: local "yyyy-MM-dd HH:mm"; "—" when absent or unreadable.
[[nodiscard]] QString formatDeletedAt(const std::optional<QString> &deletedAt);
// Calendar days from today to the expiry day in the device's zone: "N 天后过期",
// "即将过期" on the day itself, "已过期" once the moment has passed; empty when
// absent or unreadable.
[[nodiscard]] QString expiryLabel(const std::optional<QString> &expiresAt, const DateTime &now = DateTime::now());
// The server's own text for an HTTP refusal, the network sentence for a
// time-out or lost connection, else the fallback.
[[nodiscard]] QString recycleBinErrorText(std::exception_ptr error, const QString &fallback);

// "客户回收站": the deleted clients of the space, 50 at a time, each to restore
// or delete for good, and emptying the whole bin. It answers true through
// `onClose` when anything changed. Loads carry a generation: an answer of an
// overtaken load is dropped.
class RecycleBinPage : public PageFrame
{
    Q_OBJECT
public:
    using CloseHandler = std::function<void(const QVariant &answer)>;

    RecycleBinPage(std::shared_ptr<ClientRepository> repository, CloseHandler onClose, QWidget *parent = nullptr);

    void setTopStrip(QWidget *strip);
    QCoro::Task<> load();
    QCoro::Task<> loadMore();
    QCoro::Task<> restore(RecycleBinEntry entry);
    QCoro::Task<> purge(RecycleBinEntry entry);
    QCoro::Task<> clearAll();
    // Leaves the page: true when something changed, else nothing.
    void close();

    [[nodiscard]] const std::vector<RecycleBinEntry> &entries() const { return m_entries; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_errorText; }
    [[nodiscard]] const std::optional<QString> &busyEntryId() const { return m_busyEntryId; }
    [[nodiscard]] qint64 total() const { return m_total; }
    [[nodiscard]] bool changed() const { return m_changed; }
    [[nodiscard]] bool isLoadingMore() const { return m_loadingMore; }
    [[nodiscard]] bool isClearing() const { return m_clearing; }
    [[nodiscard]] CorvanaButton *clearButton() const { return m_clear; }
    // The state shown now: "loading", "error", "empty" or "list".
    [[nodiscard]] QString shownState() const;

Q_SIGNALS:
    // After each full load settled (applied, failed or dropped).
    void loadFinished();

private:
    void rebuild();
    QWidget *buildCard(const RecycleBinEntry &entry);
    QWidget *buildFooter();

    std::shared_ptr<ClientRepository> m_repository;
    CloseHandler m_onClose;
    std::vector<RecycleBinEntry> m_entries;
    bool m_loading = true;
    std::optional<QString> m_errorText;
    std::optional<QString> m_busyEntryId;
    qint64 m_total = 0;
    bool m_changed = false;
    bool m_loadingMore = false;
    bool m_clearing = false;
    int m_generation = 0;
    bool m_closed = false;

    CorvanaButton *m_clear = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_emptyView = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_list;
};

} // namespace corvana
