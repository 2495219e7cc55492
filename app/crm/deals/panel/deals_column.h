#pragma once

#include "app/crm/contacts/followups/ui/followup_timeline_card.h"
#include "app/crm/deals/panel/project_selection.h"
#include "app/crm/deals/project.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class DealBar;
class FollowupTimelineState;
class ClientPanelTabs;
class StyledLabel;

// The page state the deal column draws; the column keeps none of its own.
struct DealsPanelState
{
    std::optional<QString> defaultProjectId{};
    std::vector<Project> deals{};
    bool dealsLoading = false;
    std::optional<QString> dealsError{};
    std::optional<Project> selectedDeal{};
    int selectedIndex = 0;
    bool contractsShown = false;
    bool assetsShown = false;
    bool contractsLoading = false;
    int contractsCount = 0;
    // Changes with every contracts answer the page stores; a local load sets
    // no loading flag, so this is what tells the block to rebuild.
    quint64 contractsRevision = 0;
    int assetsCount = 0;
};

// The page actions the column reports to.
struct DealsPanelActions
{
    std::function<void(int)> selectProjectAt{};
    // 0 deals, 1 contracts, 2 assets.
    std::function<void(int)> showTab{};
    std::function<void()> startCreateProject{};
    std::function<void()> reloadProjects{};
    std::function<void()> reloadFollowups{};
    std::function<void()> loadMoreFollowups{};
    // The "跟进" button of the shown deal.
    std::function<void(const Project &)> addFollowup{};
    FollowupCardActions card{};
};

// The pieces the column takes from the deal views and the page
// (clientDealPanelParts). Every factory may be left empty (nothing is shown)
// or give null.
struct DealPanelParts
{
    FollowupCardParts card{};
    // The deal's header with its stage bar; `summaryButton` is given for a closed deal only.
    std::function<QWidget *(const Project &deal, bool isDefault, QWidget *summaryButton)> headerCard{};
    std::function<QWidget *(const Project &deal)> summaryButton{};
    std::function<QWidget *()> followupsEmpty{};
    std::function<QWidget *(const QString &message, std::function<void()> retry)> followupsError{};
    std::function<QWidget *(std::function<void()> onPress)> addFollowupButton{};
    StageChangeTest isStageChange{};
    StageChangeKindOf stageChangeKind{};
    std::function<QWidget *()> contractsView{};
    std::function<QWidget *()> assetsView{};
};

// Asks for the next follow-up page on its own after a reload that shrank the
// list, until a full page shows again; otherwise the load-more row asks. It
// never asks while busy or when no further page exists.
class FollowupPagingScope : public QObject
{
    Q_OBJECT
public:
    FollowupPagingScope(std::function<void()> loadMore, QObject *parent = nullptr);

    // `count` is the page list's length before the deal filter.
    void update(int count, bool hasMore, bool busy);

    [[nodiscard]] bool autoLoading() const { return m_autoLoading; }

private:
    void askIfWanted();

    std::function<void()> m_loadMore;
    int m_count = -1;
    bool m_hasMore = false;
    bool m_busy = false;
    bool m_autoLoading = false;
    bool m_asked = false;
};

// The selected deal: header, refresh-failed banner, then the follow-up
// timeline (or its empty, error or loading state) with the load-more row,
// and the floating "跟进" button.
class ProjectStagePanel : public QWidget
{
    Q_OBJECT
public:
    enum class Body { list, error, loading, loadMoreOnly, empty };

    ProjectStagePanel(Project deal, const DealPanelParts &parts, DealsPanelActions actions,
                      const FollowupTimelineState *timeline, QWidget *parent = nullptr);

    // Redraws from the page state; an unchanged deal keeps its header and cards.
    void refresh(const DealsPanelState &state);

    [[nodiscard]] const Project &deal() const { return m_deal; }
    [[nodiscard]] Body body() const { return m_body; }
    [[nodiscard]] FollowupTimelineList *list() const { return m_list; }
    [[nodiscard]] QWidget *refreshBanner() const { return m_banner; }
    [[nodiscard]] QWidget *header() const { return m_header; }
    [[nodiscard]] QWidget *addButton() const { return m_add; }
    [[nodiscard]] FollowupPagingScope *pagingScope() const { return m_scope; }
    // The load-more row's text, empty while a page loads.
    [[nodiscard]] QString loadMoreText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildHeader(const DealsPanelState &state);
    void setBodyWidget(QWidget *widget, Body body);
    void placeAddButton();
    QWidget *makeLoadMoreRow(bool loading);

    Project m_deal;
    const DealPanelParts &m_parts;
    DealsPanelActions m_actions;
    const FollowupTimelineState *m_timeline;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_bodyWidget = nullptr;
    FollowupTimelineList *m_list = nullptr;
    QWidget *m_add = nullptr;
    FollowupPagingScope *m_scope = nullptr;
    Body m_body = Body::empty;
    std::optional<bool> m_headerDefault;
    std::optional<QString> m_headerStage;
    std::optional<bool> m_footerLoading;
};

// The client page's deal column: its three tabs, the deal bar, and the body
// of the shown tab (the selected deal, no deals, contracts or assets), all
// drawn from the page state on every refresh.
class DealsColumn : public QWidget
{
    Q_OBJECT
public:
    enum class Body { loading, error, deal, noDeals, contracts, assets };

    DealsColumn(DealPanelParts parts, DealsPanelActions actions, const FollowupTimelineState *timeline,
                QWidget *parent = nullptr);

    void refresh(const DealsPanelState &state);

    [[nodiscard]] Body body() const { return m_body; }
    [[nodiscard]] ClientPanelTabs *tabs() const { return m_tabs; }
    [[nodiscard]] DealBar *dealBar() const { return m_bar; }
    [[nodiscard]] ProjectStagePanel *stagePanel() const { return m_panel; }
    [[nodiscard]] QWidget *bodyWidget() const { return m_bodyWidget; }

private:
    void setBody(QWidget *widget, Body body);

    DealPanelParts m_parts;
    DealsPanelActions m_actions;
    const FollowupTimelineState *m_timeline;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_skeleton = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_main = nullptr;
    StyledLabel *m_errorText = nullptr;
    ClientPanelTabs *m_tabs = nullptr;
    QVBoxLayout *m_mainColumn = nullptr;
    DealBar *m_bar = nullptr;
    QString m_barKey;
    quint64 m_contractsRevision = 0;
    QWidget *m_bodyWidget = nullptr;
    ProjectStagePanel *m_panel = nullptr;
    Body m_body = Body::loading;
};

} // namespace corvana
