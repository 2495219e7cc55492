/*
 * Holds the events and sales actions behind a calendar view, loads both for a range around the
 * focused date and patches the event list once the repository confirms an edit. Navigation and
 * filter setters store the new value, emit changed() and start a load. Each load takes a new
 * generation number, and a load that finds a newer one on return drops its answer. Edits that land
 * during a load restart it, so that an older answer cannot undo them. Member coroutines hold a
 * QPointer to the controller and a shared_ptr to the repository, since either may be replaced or
 * destroyed while they wait.
 */
#include "app/insights/calendar/schedule_controller.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/insights/schedule/schedule_api.h"

#include <QPointer>

#include <algorithm>

namespace corvana {

namespace {

// One day in microseconds, 86,400,000,000. That does not fit in 32 bits, hence the LL on the first
// factor.
constexpr qint64 usPerDayWindow = 24LL * 3600 * 1'000'000;

// Turns an exception into nullopt, so the caller can tell a failed request from a successful one
// with no actions, and awaiting it does not throw the request's error.
QCoro::Task<std::optional<std::vector<SalesAction>>> loadActiveSalesActions()
{
    std::shared_ptr<SalesActionRepository> repo = salesActionRepository();
    std::optional<std::vector<SalesAction>> out;
    try {
        auto listing = repo->listActive();
        out = co_await listing;
    } catch (...) {
        out.reset();
    }
    co_return out;
}

// In the range (an event ending at its start included) and of the filtered type.
bool eventShownIn(const ScheduleEvent &e, const ScheduleRange &r, const std::optional<ScheduleEventType> &filter)
{
    // For a range from 00:00 to the next 00:00, an event ending exactly at the first midnight is
    // shown, while one starting exactly at the second is not. Without a filter, every type passes.
    return !(e.endTime < r.start) && e.startTime < r.end && (!filter || e.eventType == *filter);
}

} // namespace

ScheduleController::ScheduleController(std::shared_ptr<ScheduleEventRepository> repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_focused(DateTime::now())
{
}

QList<ScheduleEvent> ScheduleController::visibleEvents() const
{
    const ScheduleRange r = range();
    QList<ScheduleEvent> out;
    for (const ScheduleEvent &e : m_events)
        if (eventShownIn(e, r, m_typeFilter))
            out.append(e);
    // Stable, so events with the same start keep their order in m_events and do not swap places
    // between redraws.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScheduleEvent &a, const ScheduleEvent &b) { return a.startTime < b.startTime; });
    return out;
}

std::vector<SalesAction> ScheduleController::openActions() const
{
    std::vector<SalesAction> out;
    // m_actions is dereferenced unchecked, so it must never be set to null; clearing it means
    // assigning an empty vector, as switchRepository does. The result is not limited to the
    // current range.
    for (const SalesAction &a : *m_actions)
        if (isOpenScheduledAction(a))
            out.push_back(a);
    return out;
}

bool ScheduleController::isEmptyState() const
{
    // A running load does not count as empty, so the empty state is not reported before the answer
    // is in.
    if (m_loading)
        return false;
    const ScheduleRange r = range();
    // Asked on every redraw: no copy of the visible list.
    for (const ScheduleEvent &e : m_events)
        if (eventShownIn(e, r, m_typeFilter))
            return false;
    // isOpenScheduledAction has to come first, as dueAt is dereferenced on the strength of it. An
    // action due exactly at the range start counts, one due at its end does not. The type filter
    // is not applied, so a due action keeps the view non-empty even when the filter hides all
    // events.
    for (const SalesAction &a : *m_actions)
        if (isOpenScheduledAction(a) && !(*a.dueAt < r.start) && *a.dueAt < r.end)
            return false;
    return true;
}

QCoro::Task<> ScheduleController::loadScheduleWithActionLayer()
{
    QPointer<ScheduleController> self(this);
    m_loading = true;
    m_errorText.reset();
    Q_EMIT changed();
    // Makes this the newest load; any earlier one still waiting will see a different number when
    // it resumes.
    const int mine = ++m_generation;
    const ScheduleRange r = range();
    // Asks for one day more on each side, so a seven-day range requests nine days. eventShownIn
    // later trims the list to the exact range.
    const DateTime from = r.start.addMicroseconds(-usPerDayWindow);
    const DateTime to = r.end.addMicroseconds(usPerDayWindow);
    m_truncated = false;
    std::shared_ptr<ScheduleEventRepository> repo = m_repository;
    const std::optional<ScheduleEventType> filter = m_typeFilter;
    // Both requests are on their way before either is awaited.
    auto eventsCall = repo->listEvents(from, to, filter);
    auto actionsCall = loadActiveSalesActions();
    // The error is kept for later because co_await is not allowed inside a catch block, and the
    // action request still has to be awaited.
    std::exception_ptr failure;
    ScheduleEventList list;
    try {
        list = co_await eventsCall;
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<std::vector<SalesAction>> actions = co_await actionsCall;
    // self is tested first, as reading m_generation needs a living controller. If load 4 returns
    // after load 5 has started, it leaves here without touching m_loading, which now belongs to
    // load 5, and without reporting its own error.
    if (!self || m_generation != mine)
        co_return;
    // The previous events and actions stay in place; actions that did arrive are dropped along
    // with the failed event list.
    if (failure) {
        Logger::error(QStringLiteral("日程事件加载失败"), QStringLiteral("Schedule"), describeException(failure));
        m_errorText = QStringLiteral("加载失败，请稍后重试");
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    m_events = std::move(list.events);
    m_truncated = list.truncated;
    // Losing only the actions is milder: the new events are still taken, the old actions stay and
    // m_errorText remains unset.
    if (!actions) {
        m_actionLayerFailed = true;
        Logger::warning(QStringLiteral("销售行动图层加载失败，保留旧数据"), QStringLiteral("Schedule"));
    } else {
        // Installs a new vector instead of changing the old one, so anyone still holding the
        // earlier pointer keeps an unchanged snapshot.
        m_actions = std::make_shared<const std::vector<SalesAction>>(std::move(*actions));
        m_actionLayerFailed = false;
    }
    m_loadedOnce = true;
    m_loading = false;
    Q_EMIT changed();
}

void ScheduleController::startLoad()
{
    // A QCoro task starts running at once and goes on after its Task object is destroyed, so
    // dropping it here does not cancel the load.
    auto loading = loadScheduleWithActionLayer();
    Q_UNUSED(loading);
}

void ScheduleController::shift(int step)
{
    // How far one step moves depends on the view mode. The first changed() lets views redraw with
    // the events at hand before the load begins.
    m_focused = shiftedFocus(m_viewMode, m_focused, step);
    Q_EMIT changed();
    startLoad();
}

void ScheduleController::goToToday()
{
    m_focused = DateTime::now();
    Q_EMIT changed();
    startLoad();
}

void ScheduleController::setTypeFilter(std::optional<ScheduleEventType> type)
{
    // Must be set before startLoad(), which copies the filter for its request. An empty value
    // lifts the restriction.
    m_typeFilter = type;
    Q_EMIT changed();
    startLoad();
}

void ScheduleController::setViewMode(ScheduleViewMode mode)
{
    m_viewMode = mode;
    Q_EMIT changed();
    startLoad();
}

void ScheduleController::openDay(const DateTime &date)
{
    m_focused = date;
    // Only the month view switches to the day view; other modes stay and just move the focus.
    if (m_viewMode == ScheduleViewMode::month)
        m_viewMode = ScheduleViewMode::day;
    Q_EMIT changed();
    startLoad();
}

void ScheduleController::switchRepository(bool clear)
{
    // A load still waiting on the old repository keeps it alive through its own shared_ptr, and
    // its answer is dropped because startLoad() raises the generation. With clear false, the old
    // events stay visible until the new ones arrive.
    m_repository = createScheduleEventRepository();
    if (clear) {
        m_loadedOnce = false;
        m_events.clear();
        m_actions = std::make_shared<const std::vector<SalesAction>>();
        m_actionLayerFailed = false;
    }
    startLoad();
}

void ScheduleController::applyLoaded(QList<ScheduleEvent> events, std::vector<SalesAction> actions)
{
    // Keeps a load already under way from overwriting the data given here.
    ++m_generation;
    m_events = std::move(events);
    m_actions = std::make_shared<const std::vector<SalesAction>>(std::move(actions));
    m_loading = false;
    m_loadedOnce = true;
    Q_EMIT changed();
}

// Maps an occurrence to the id its series shares. An id not in m_events comes back unchanged and
// so counts as its own series.
QString ScheduleController::seriesOf(const QString &id) const
{
    for (const ScheduleEvent &e : m_events)
        if (e.id == id)
            return e.seriesId();
    return id;
}

ScheduleEventRepository::ErrorCallback ScheduleController::errorCallbackFor(ScheduleEventRepository::ErrorCallback cb) const
{
    // The cast gives null for any repository other than ScheduleApi, and the caller's callback is
    // then replaced by an empty one.
    return dynamic_cast<ScheduleApi *>(m_repository.get()) ? std::move(cb) : ScheduleEventRepository::ErrorCallback();
}

void ScheduleController::reloadIfLoading()
{
    // The running request may have been answered before the edit was stored, and its list would
    // then replace the patched one. When idle, the local patch is enough.
    if (m_loading)
        startLoad();
}

QCoro::Task<bool> ScheduleController::createEvent(ScheduleEvent event, ScheduleEventRepository::ErrorCallback onError)
{
    QPointer<ScheduleController> self(this);
    std::shared_ptr<ScheduleEventRepository> repo = m_repository;
    auto creating = repo->createEvent(std::move(event), errorCallbackFor(std::move(onError)));
    std::optional<ScheduleEvent> created = co_await creating;
    if (!created)
        co_return false;
    // The event has been created even though the controller is gone, so the caller still gets
    // true.
    if (!self)
        co_return true;
    QList<ScheduleEvent> next = m_events;
    // Appending at the end is enough, since visibleEvents() sorts and filters; the new event may
    // lie outside the current range.
    next.append(*created);
    m_events = std::move(next);
    Q_EMIT changed();
    reloadIfLoading();
    co_return true;
}

QCoro::Task<bool> ScheduleController::updateEvent(QString id, Json changes, ScheduleEventRepository::ErrorCallback onError)
{
    QPointer<ScheduleController> self(this);
    // Looked up before the await, because m_events may be a different list by the time the answer
    // arrives.
    const QString series = seriesOf(id);
    std::shared_ptr<ScheduleEventRepository> repo = m_repository;
    auto updating = repo->updateEvent(id, changes, errorCallbackFor(std::move(onError)));
    std::optional<ScheduleEvent> updated = co_await updating;
    if (!updated)
        co_return false;
    if (!self)
        co_return true;
    const bool others = std::any_of(m_events.cbegin(), m_events.cend(), [&series](const ScheduleEvent &e) {
        return e.seriesId() == series && e.id != series;
    });
    QList<ScheduleEvent> next;
    next.reserve(m_events.size());
    // The simple path is for a lone event: no other listed rows in its series, its own id as
    // series id, and no recurrence rule after the update. Replacing that single row is then
    // sufficient.
    if (!others && series == id && updated->recurrenceRule.value_or(QString()).isEmpty()) {
        for (const ScheduleEvent &e : m_events)
            next.append(e.id == id ? *updated : e);
        m_events = std::move(next);
        Q_EMIT changed();
        reloadIfLoading();
        co_return true;
    }
    for (const ScheduleEvent &e : m_events) {
        if (e.id == series) {
            next.append(*updated);
        } else if (e.seriesId() == series) {
            // Occurrences take over the edited fields but keep their own identity and times.
            // Renaming a daily 09:00 series changes the title on Tuesday's row, which still starts
            // on Tuesday at 09:00.
            ScheduleEvent copy = *updated;
            copy.id = e.id;
            copy.startTime = e.startTime;
            copy.endTime = e.endTime;
            copy.parentId = e.parentId;
            next.append(copy);
        } else {
            next.append(e);
        }
    }
    m_events = std::move(next);
    Q_EMIT changed();
    const bool timesOrRule = changes.is_object() && (changes.contains("start_time") || changes.contains("end_time") ||
                                                     changes.contains("recurrence_rule"));
    // New times or a new rule can move, add or remove occurrences, which the copies above cannot
    // reflect, so the list is fetched again and awaited before returning. A change to the title
    // alone skips this. Nothing after the await touches the controller, which may be gone by then.
    if (timesOrRule) {
        auto reloading = loadScheduleWithActionLayer();
        co_await reloading;
    } else {
        reloadIfLoading();
    }
    co_return true;
}

QCoro::Task<bool> ScheduleController::deleteEvent(QString id)
{
    QPointer<ScheduleController> self(this);
    const QString series = seriesOf(id);
    std::shared_ptr<ScheduleEventRepository> repo = m_repository;
    auto deleting = repo->deleteEvent(id);
    const bool ok = co_await deleting;
    if (!ok || !self)
        co_return ok;
    QList<ScheduleEvent> next;
    // Removes every row of the series, so deleting one occurrence also takes its siblings out of
    // the list.
    for (const ScheduleEvent &e : m_events)
        if (e.seriesId() != series)
            next.append(e);
    m_events = std::move(next);
    Q_EMIT changed();
    reloadIfLoading();
    co_return true;
}

} // namespace corvana

#include "moc_schedule_controller.cpp"
