/*
 * Shows follow-ups as a scrolling list of cards that can be narrowed by period, tag and keyword.
 * TimelineState holds the period, filters, loading flag and error; the controls write to it, and
 * its changed signal leads back to render(), which copies the visible groups and picks spinner,
 * message or list. The list then asks makeCard() for cards by row number, so the copied groups and
 * the row keys must stay in the same order. start() asks for the first load once the entered space
 * is applied, and later shows and sync pulls refresh the same state.
 */
#include "app/insights/timeline/work_log_page.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/crm/clients/detail/client_detail_route.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/data/sync/sync_runner.h"
#include "app/insights/reports/war_report_view.h"
#include "app/insights/timeline/timeline_cards.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/lazy_card_list.h"
#include "app/ui_kit/pull_to_refresh.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvana {

namespace {

// How far the list is pulled past its top before it reloads.
constexpr int kPullToReload = 80;

// The 2-pixel line along the list's top while a reload runs.
class ReloadLine : public QWidget
{
public:
    explicit ReloadLine(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The accent is looked up at each paint, so a palette change needs no rebuild here, unlike
        // the cards.
        p.fillRect(rect(), AppPalette::of(this).accent);
    }
};

const QString kWorkLogPageTag = QStringLiteral("WorkLog");

// Reads the client first and opens its detail only if one was found. The parameters are taken by
// value because the coroutine outlives the caller's arguments, and the QPointer turns null if the
// page is destroyed during the wait.
QCoro::Task<> openCompanyOf(QPointer<QWidget> page, QString companyId)
{
    std::optional<Client> client;
    try {
        // Kept as a local so that the repository lives in the coroutine frame until the read has
        // finished.
        auto repository = clientRepository();
        auto finding = repository->getById(companyId);
        client = co_await finding;
    } catch (...) {
        // A failed read leaves client empty and goes on, so it ends in the same toast as a client
        // that does not exist.
        Logger::warning(QStringLiteral("读取客户失败: ") + describeException(std::current_exception()), kWorkLogPageTag);
    }
    if (!client) {
        Logger::warning(QStringLiteral("无法打开工作日志中的客户，ID: ") + companyId, kWorkLogPageTag);
        // The toast needs a living page to appear on; without one the log entry is all that
        // remains.
        if (page) {
            ErrorToastOptions options;
            options.title = QStringLiteral("无法打开客户");
            showErrorToast(page, QStringLiteral("该客户可能已被删除，或暂时无法读取，请稍后重试"), options);
        }
        co_return;
    }
    // The page may have gone during the read, and then nothing is opened.
    if (!page)
        co_return;
    auto opening = openClientDetail(*client);
    co_await opening;
}

} // namespace

// ---------------------------------------------------------------- search bar

TimelineSearchBar::TimelineSearchBar(TimelineState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(&state)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The order must match the values of TimelineState::Tag, because the loop index is cast to a
    // tag: chip 2, "待办", toggles Tag(2).
    const QStringList labels{QStringLiteral("需求"), QStringLiteral("报价"), QStringLiteral("待办"), QStringLiteral("风险")};
    for (int i = 0; i < 4; ++i) {
        const auto tag = TimelineState::Tag(i);
        m_chips[i] = new ToggleChip(labels[i], state.tagOn(tag), [this, tag] { m_state->toggleTag(tag); }, this);
        row->addWidget(m_chips[i]);
    }
    m_search = new SearchInput(QStringLiteral("搜索内容..."), 36,
                               [this](const QString &text) { m_state->setKeyword(text); }, false, this);
    row->addWidget(m_search, 1);
    m_reset = new CorvanaButton(QStringLiteral("重置"),
                                [this] {
                                    // The filters are cleared before the load is asked for, so
                                    // that it starts from the unfiltered state.
                                    m_state->clearFilters();
                                    m_search->clear();
                                    (void)m_state->loadTimeline();
                                },
                                CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
    row->addWidget(m_reset);
}

// Copies the state back into the controls after a change. The chips follow the state each time,
// while the search box is only ever emptied, never filled.
void TimelineSearchBar::sync()
{
    for (int i = 0; i < 4; ++i)
        m_chips[i]->setSelected(m_state->tagOn(TimelineState::Tag(i)));
    // Keyword empty and box "abc" means the filter was cleared elsewhere, so the box is cleared
    // too. With keyword "ab" and box "abc" the text stays, so that typing is not overwritten.
    if (m_state->keyword().isEmpty() && !m_search->text().isEmpty())
        m_search->clear();
}

// ---------------------------------------------------------------- page

WorkLogPage::WorkLogPage(int periodIndex, QWidget *parent)
    : SectionPage(parent)
    , m_state(new TimelineState(periodIndex, this, this))
{
    // The signals are connected in build(), so it has to come before the first load can report
    // anything.
    build();
    start();
}

WorkLogPage::WorkLogPage(int periodIndex, std::shared_ptr<FollowupRepository> repository, QWidget *parent)
    : SectionPage(parent)
    , m_state(new TimelineState(periodIndex, this, this))
{
    m_state->setRepository(std::move(repository));
    build();
}

// Makes the lasting widgets and connections, once per page. The stack gets two permanent pages
// here, the spinner and the list; message pages come and go in showStateView().
void WorkLogPage::build()
{
    setObjectName(QStringLiteral("workLogPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 0);
    column->setSpacing(12);
    auto *top = new QWidget(this);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(12);
    m_periods = new SegmentedTabs({QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月")},
                                  m_state->periodIndex(), [this](int index) { m_state->setPeriod(index); });
    auto *periodRow = new QHBoxLayout;
    periodRow->addWidget(m_periods);
    periodRow->addStretch(1);
    // periodRow belongs to no widget until this call, which also makes `top` the parent of the
    // period tabs.
    topColumn->addLayout(periodRow);
    m_searchBar = new TimelineSearchBar(*m_state, top);
    topColumn->addWidget(m_searchBar);
    column->addWidget(top);
    setHeaderWidget(top);

    m_stack = new QStackedWidget(this);
    m_spinner = new QWidget(m_stack);
    auto *spin = new QVBoxLayout(m_spinner);
    spin->addStretch(1);
    spin->addWidget(new BusyRing(28, m_spinner), 0, Qt::AlignCenter);
    spin->addStretch(1);
    m_stack->addWidget(m_spinner);

    m_listHost = new QWidget(m_stack);
    auto *hostColumn = new QVBoxLayout(m_listHost);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(0);
    m_progress = new ReloadLine(m_listHost);
    m_progress->setObjectName(QStringLiteral("reloadLine"));
    // A hidden widget takes no room in the layout, so the list moves up by the line's 2 pixels
    // when no reload runs.
    hostColumn->addWidget(m_progress);
    m_list = new LazyCardList([this](int row, QWidget *parent) { return makeCard(row, parent); }, m_listHost);
    m_list->setRowMargins(0, 8, 32);
    m_list->setEstimatedRowHeight(220);
    new PullToRefresh(m_list, [this] { pullToRefresh(); }, kPullToReload, PullToRefresh::WheelPull::addsUp);
    hostColumn->addWidget(m_list, 1);
    m_stack->addWidget(m_listHost);
    column->addWidget(m_stack, 1);

    connect(m_state, &TimelineState::changed, this, &WorkLogPage::render);
    connect(m_state, &TimelineState::scrollToGroupRequested, this, &WorkLogPage::scrollToGroup);
    // One report at a time: an earlier view that still exists is closed before its pointer is
    // replaced.
    connect(m_state, &TimelineState::reportViewRequested, this, [this](const WarReportViewInputs &inputs) {
        if (m_reportView)
            m_reportView->close();
        m_reportView = WarReportView::present(this, inputs);
    });
    connect(m_state, &TimelineState::reportViewCloseRequested, this, [this] {
        if (m_reportView)
            m_reportView->close();
    });
    // Follow-ups a sync pull brought in belong in the open period: the page is
    // only reloaded when shown again otherwise (filters and period stay).
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        // Before start() the first load is still to come and will bring the pulled rows anyway.
        // The page is the connection's context object, so the connection ends with it although the
        // notifier is a singleton.
        if (m_started)
            whenSpaceApplied(this, [this] { (void)m_state->loadTimeline(); });
    });
    // No signal has come yet, so the first view is chosen by hand.
    render();
}

void WorkLogPage::start()
{
    if (m_started)
        return;
    // Set before the wait, not after the load, so that a second call in the meantime does not
    // queue another first load.
    m_started = true;
    // The section is built before the entered space is in place; its tenant
    // and data mode decide where the timeline is read from.
    whenSpaceApplied(this, [this] { m_state->start(); });
}

// A page built over its own repository is not started yet, so its first show does that; the other
// constructor has already called start(), and each show only refreshes.
void WorkLogPage::refreshOnShow()
{
    if (!m_started) {
        start();
        return;
    }
    whenSpaceApplied(this, [this] { (void)m_state->refreshOnShow(); });
}

// The forced flag makes no difference: a reload does what showing the page does.
void WorkLogPage::reload(bool)
{
    refreshOnShow();
}

// Serves two targets, a period and a report; a request for another target changes nothing.
void WorkLogPage::open(const SectionRequest &request)
{
    if (request.target == section_target::timelinePeriod) {
        // A missing or non-numeric period becomes 0, the day tab.
        const int period = request.args.value(QStringLiteral("period")).toInt();
        // The window opens its kept period on a page it just built: that load waits as the first does.
        whenSpaceApplied(this, [this, period] {
            m_periods->setSelectedIndex(period);
            m_state->setPeriod(period);
        });
    } else if (request.target == section_target::report) {
        const QString key = request.args.value(QStringLiteral("key")).toString();
        // Kept as a QVariant so that an absent period differs from 0: absent means the period now
        // shown, 0 means day.
        const QVariant period = request.args.value(QStringLiteral("period"));
        m_state->openReportFromNotice(key, period.isValid() ? period.toInt() : m_state->periodIndex());
    }
}

EmptyState *WorkLogPage::stateView() const
{
    return m_stateView;
}

// Replaces the message page with a new one for the given view. render() passes error, empty or
// noMatch, so the last branch stands for noMatch.
void WorkLogPage::showStateView(View view)
{
    if (m_stateView) {
        m_stack->removeWidget(m_stateView);
        // Deleted later because the call can come from this view's own button: its handler starts
        // a load, whose change signal may lead back here while the button is still on the call
        // stack.
        m_stateView->deleteLater();
    }
    if (view == View::error) {
        m_stateView = new EmptyState(glyphIcon(Glyph::cloudOff), QStringLiteral("加载失败"), m_state->error().value_or(QString()),
                                     QStringLiteral("重试"), [this] { (void)m_state->loadTimeline(); }, m_stack);
    } else if (view == View::empty) {
        m_stateView = new EmptyState(glyphIcon(Glyph::timeline), QStringLiteral("暂无跟进记录"),
                                     QStringLiteral("在识别列表确认截图后，记录将出现在这里"), {}, {}, m_stack);
    } else {
        m_stateView = new EmptyState(glyphIcon(Glyph::searchOff), QStringLiteral("没有符合筛选条件的记录"),
                                     QStringLiteral("试试清除筛选，或调整状态 / 关键词"), QStringLiteral("清除筛选"),
                                     [this] {
                                         m_state->clearFilters();
                                         m_searchBar->search()->clear();
                                         (void)m_state->loadTimeline();
                                     },
                                     m_stack);
    }
    m_stack->addWidget(m_stateView);
    m_stack->setCurrentWidget(m_stateView);
}

// Brings the whole page in line with the state. It can run at any time after build() has made the
// widgets, and it changes the view and m_view together.
void WorkLogPage::render()
{
    m_periods->setSelectedIndex(m_state->periodIndex());
    m_searchBar->sync();
    // The spinner is for the first load only; once something is loaded, a reload keeps the current
    // view and shows the thin line over the list.
    if (m_state->isLoading() && !m_state->isLoaded()) {
        m_view = View::loading;
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    m_progress->setVisible(m_state->isLoading());
    m_groups = m_state->visibleGroups();
    View next = View::list;
    // An error wins over groups still held from an earlier load. Without one, no groups means
    // noMatch if a filter is on and empty if none is.
    if (m_state->error())
        next = View::error;
    else if (m_groups.empty())
        next = m_state->hasActiveFilter() ? View::noMatch : View::empty;
    if (next != View::list) {
        // The empty and noMatch texts are fixed, so an unchanged view keeps its widget. An error
        // is built anew each time because its message may differ. Leaving a message page always
        // changes m_view, so an equal m_view means that page is still the current one.
        if (next != m_view || !m_stateView)
            showStateView(next);
        else if (next == View::error)
            showStateView(next);
        m_view = next;
        return;
    }
    m_view = View::list;
    m_stack->setCurrentWidget(m_listHost);
    // Row i of the list is m_groups[i]; makeCard() and scrollToGroup() both count on that.
    QStringList keys;
    for (const auto &g : m_groups)
        keys.append(g.key);
    // Every shown card reads the state's maps: build them again.
    m_list->setRowKeys(keys, [](QWidget *, int) { return false; });
}

QWidget *WorkLogPage::makeCard(int row, QWidget *parent)
{
    // A row outside the current groups gets a blank widget, so the list still receives one.
    if (row < 0 || row >= int(m_groups.size()))
        return new QWidget(parent);
    const TimelinePeriodGroup &group = m_groups[size_t(row)];
    TimelineCardActions actions;
    // The card's callbacks may run after the page is gone, so they hold a guarded pointer instead
    // of `this`.
    QPointer<WorkLogPage> self(this);
    actions.openCompany = [self](const TimelineDayGroup &card) {
        if (self)
            (void)openCompanyOf(self.data(), card.companyId);
    };
    // Off in one case only: local data mode without local screenshot storage.
    actions.screenshotsOpen = !isLocalDataMode() || FeatureFlags::isLocalScreenshotStorage();
    // Period index 1 is the week tab, so the group's key is read as a week there and not
    // otherwise.
    const auto [first, last] = periodKeyRange(group.key, m_state->periodIndex() == 1);
    actions.openScreenshots = [self, first = first, last = last](const QString &company) {
        if (!self)
            return;
        // Looked up at the click, since the page may be placed in its window long after it was
        // built.
        if (ShellServices *shell = self->shell())
            shell->showPendingForCompany(company, first, last);
    };
    auto *card = new TimelineGroupCard(*m_state, group, actions, parent);
    return card;
}

// Climbs the parents to the nearest widget that also implements ShellServices. Outside such a
// window it returns null, and opening screenshots then does nothing.
ShellServices *WorkLogPage::shell() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *services = dynamic_cast<ShellServices *>(w))
            return services;
    }
    return nullptr;
}

// Null when the list has no widget for the key or the widget is not a group card.
TimelineGroupCard *WorkLogPage::cardFor(const QString &groupKey) const
{
    return qobject_cast<TimelineGroupCard *>(m_list->widgetFor(groupKey));
}

// Searches the groups of the last render; an unknown key leaves the list where it is.
void WorkLogPage::scrollToGroup(const QString &groupKey)
{
    for (size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].key == groupKey) {
            m_list->scrollToRow(int(i));
            return;
        }
    }
}

void WorkLogPage::pullToRefresh()
{
    // A pull during a load is dropped, so it does not start a second one.
    if (!m_state->isLoading())
        (void)m_state->loadTimeline();
}

// While the list shows, a palette change goes through render(), which has the cards made again.
void WorkLogPage::changeEvent(QEvent *event)
{
    SectionPage::changeEvent(event);
    // The cards take their colours when made.
    if (event->type() == QEvent::PaletteChange && m_view == View::list && m_list)
        render();
}

// Null before the first report and again once the view has been destroyed.
WarReportView *WorkLogPage::reportView() const
{
    return m_reportView;
}

} // namespace corvana

#include "moc_work_log_page.cpp"
