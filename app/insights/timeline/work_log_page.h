#pragma once

#include "app/insights/timeline/timeline_state.h"
#include "app/shell_api/section_page.h"

#include <QPointer>

class QStackedWidget;

namespace corvana {

class CorvanaButton;
class EmptyState;
class LazyCardList;
class SearchInput;
class SegmentedTabs;
class ToggleChip;
class WarReportView;
class TimelineGroupCard;

// The four tag chips, the search box and "重置".
class TimelineSearchBar : public QWidget
{
    Q_OBJECT
public:
    TimelineSearchBar(TimelineState &state, QWidget *parent = nullptr);
    void sync();
    [[nodiscard]] ToggleChip *chip(TimelineState::Tag tag) const { return m_chips[tag]; }
    [[nodiscard]] SearchInput *search() const { return m_search; }
    [[nodiscard]] CorvanaButton *resetButton() const { return m_reset; }

private:
    TimelineState *m_state;
    ToggleChip *m_chips[4] = {};
    SearchInput *m_search = nullptr;
    CorvanaButton *m_reset = nullptr;
};

// The work log: the follow-ups of the last 30, 60 or 180 days by day, week or
// month, with tag filters, a search, and a war report on every card.
class WorkLogPage : public SectionPage
{
    Q_OBJECT
public:
    enum class View { loading, error, empty, noMatch, list };

    explicit WorkLogPage(int periodIndex = 0, QWidget *parent = nullptr);
    // Tests: over their own repository; nothing loads until start().
    WorkLogPage(int periodIndex, std::shared_ptr<FollowupRepository> repository, QWidget *parent);

    void start();
    void refreshOnShow() override;
    void reload(bool forced) override;
    void open(const SectionRequest &request) override;

    [[nodiscard]] TimelineState &state() const { return *m_state; }
    [[nodiscard]] View view() const { return m_view; }
    [[nodiscard]] SegmentedTabs *periodSwitch() const { return m_periods; }
    [[nodiscard]] TimelineSearchBar *searchBar() const { return m_searchBar; }
    [[nodiscard]] LazyCardList *list() const { return m_list; }
    [[nodiscard]] EmptyState *stateView() const;
    [[nodiscard]] QWidget *progressLine() const { return m_progress; }
    [[nodiscard]] TimelineGroupCard *cardFor(const QString &groupKey) const;
    [[nodiscard]] WarReportView *reportView() const;
    void scrollToGroup(const QString &groupKey);
    // A pull past the list's top reloads.
    void pullToRefresh();

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void render();
    void showStateView(View view);
    [[nodiscard]] QWidget *makeCard(int row, QWidget *parent);
    [[nodiscard]] ShellServices *shell() const;

    TimelineState *m_state = nullptr;
    SegmentedTabs *m_periods = nullptr;
    TimelineSearchBar *m_searchBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_listHost = nullptr;
    LazyCardList *m_list = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_spinner = nullptr;
    QPointer<EmptyState> m_stateView;
    QPointer<WarReportView> m_reportView;
    std::vector<TimelinePeriodGroup> m_groups;
    View m_view = View::loading;
    bool m_started = false;
};

} // namespace corvana
