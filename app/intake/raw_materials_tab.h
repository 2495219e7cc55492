#pragma once

#include "app/intake/pending_item.h"
#include "app/intake/pending_repository.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QTimer;

namespace corvana {

class FormDropdown;
class SearchInput;

// One day of the library: its label and its items, newest first.
struct RawMaterialsGroup
{
    QString label;
    std::vector<PendingItem> items;
};

// Newest first, grouped by the local day of creation, groups in the order of
// their newest item.
[[nodiscard]] std::vector<RawMaterialsGroup> rawMaterialsGroups(std::vector<PendingItem> items);
// The company trimmed, else the customer trimmed, else "未识别客户".
[[nodiscard]] QString rawMaterialsTitle(const PendingItem &item);
// What a local item's preview shows: its original when that file exists, else the thumbnail.
[[nodiscard]] QString localPreviewPath(const PendingItem &item);

// 素材原件: the recognised screenshots of the space, newest first by day, with
// a search (400 ms debounce) and a status filter. Only the newest load may
// change the list.
class RawMaterialsTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int debounceMs = 400;
    static constexpr qint64 pageLimit = 200;
    using Lister = std::function<QCoro::Task<std::optional<std::vector<PendingItem>>>(PendingListQuery query)>;

    // Without a lister the process-wide repository is read.
    explicit RawMaterialsTab(QWidget *parent = nullptr, Lister lister = {});
    ~RawMaterialsTab() override;

    QCoro::Task<> load();
    void refresh();
    void setStatusFilter(std::optional<QString> status);
    // Opens the item's screenshot: the local file, or the remote pair.
    void openItem(const PendingItem &item);

    [[nodiscard]] const std::vector<PendingItem> &items() const { return m_items; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] QWidget *body() const { return m_body; }

private:
    void rebuild();
    QWidget *card(const PendingItem &item, QWidget *parent);

    Lister m_lister;
    bool m_open = true;
    SearchInput *m_search = nullptr;
    FormDropdown *m_status = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QTimer *m_debounce = nullptr;
    std::vector<PendingItem> m_items;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_statusFilter;
    quint64 m_generation = 0;
};

} // namespace corvana
