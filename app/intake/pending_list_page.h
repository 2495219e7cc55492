#pragma once

#include "app/shell_api/section_page.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;

namespace corvana {

class CorvanaButton;
class PendingListState;
class SearchInput;
class SegmentedTabs;
class StyledLabel;
struct PendingCluster;
struct PendingItem;
struct SalesAction;

// The bar over the recognition list: status tabs, the basis and summary
// lines, the preset menu, the search (300 ms debounce) and the active-filter
// chips with "重置". It changes the state's filter, which reloads.
class PendingFilterBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int debounceMs = 300;

    explicit PendingFilterBar(PendingListState &state, QWidget *parent = nullptr);

    void sync();
    [[nodiscard]] SearchInput *searchInput() const { return m_search; }
    [[nodiscard]] SegmentedTabs *statusTabs() const { return m_tabs; }
    [[nodiscard]] CorvanaButton *presetButton() const { return m_preset; }
    [[nodiscard]] QString summaryText() const;
    // The custom range: two date pickers, 2024-01-01 to today.
    QCoro::Task<> pickCustomRange();
    void choosePreset(const QString &key);
    void clearSearch();
    void reset();

private:
    void searchEdited(const QString &text);
    void rebuildChips();

    PendingListState &m_state;
    SegmentedTabs *m_tabs;
    StyledLabel *m_basis;
    StyledLabel *m_summary;
    CorvanaButton *m_preset;
    SearchInput *m_search;
    QWidget *m_chips;
    QTimer *m_debounce;
    bool m_syncing = false;
};

// One cluster's card: header, body and action row, with the selected border
// and the focus glow.
class PendingClusterTile : public QWidget
{
    Q_OBJECT
public:
    PendingClusterTile(QWidget *content, bool done, bool selected, QWidget *parent = nullptr);

    void setHighlighted(bool on);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool isDone() const { return m_done; }
    [[nodiscard]] qreal glow() const { return m_glow; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_done;
    bool m_selected;
    qreal m_glow = 0;
    QVariantAnimation *m_fade = nullptr;
};

// 客户 › 待处理: the recognition list over one PendingListState. The hub
// hands it "pending_view" and "focus_pending".
class PendingListPage : public SectionPage
{
    Q_OBJECT
public:
    explicit PendingListPage(QWidget *parent = nullptr);
    // Tests: a state over their own sources.
    PendingListPage(PendingListState *state, QWidget *parent);
    ~PendingListPage() override;

    void open(const SectionRequest &request) override;

    [[nodiscard]] PendingListState &state() const { return *m_state; }
    [[nodiscard]] PendingFilterBar *filterBar() const { return m_bar; }
    [[nodiscard]] PendingClusterTile *tileFor(const QString &clusterKey) const;
    [[nodiscard]] CorvanaButton *archiveButton(const QString &clusterKey) const;
    [[nodiscard]] QWidget *body() const { return m_body; }
    // Tiles made since the page was created (tests: unchanged tiles are kept).
    [[nodiscard]] int tilesMade() const { return m_tilesMade; }
    bool revealCluster(const QString &clusterKey);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUp();
    void rebuild();
    QWidget *clusterTile(const PendingCluster &cluster);
    QWidget *clusterBody(const PendingCluster &cluster, QWidget *parent);
    QWidget *screenshotCard(const PendingItem &item, QWidget *parent);
    QWidget *draftsCard();
    QWidget *emptyState();
    void showWarningBar(const QString &title, const QString &message);
    [[nodiscard]] QString tileSignature(const PendingCluster &cluster) const;
    // Builds the tiles whose slots are in view (and half a view around it).
    void buildVisibleTiles();

    PendingListState *m_state = nullptr;
    PendingFilterBar *m_bar = nullptr;
    QWidget *m_bars = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QHash<QString, QPointer<QWidget>> m_tiles;
    QHash<QString, QString> m_signatures;
    // Slots of tiles not built yet: they are made as they scroll into view.
    struct LazyTile
    {
        QPointer<QWidget> slot;
        QString signature;
    };
    QHash<QString, LazyTile> m_lazy;
    QHash<QString, int> m_heights;
    int m_tilesMade = 0;
    bool m_started = false;
    bool m_rebuildQueued = false;
};

// "AI 汇总" / "重新 AI 汇总": true only when confirmed.
QCoro::Task<bool> aiSummaryConfirmDialog(QWidget *context, bool summaryExists);

} // namespace corvana
