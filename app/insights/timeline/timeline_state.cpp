/*
 * Loads the timeline days for the chosen period and filters, and makes, caches, saves and opens
 * the AI reports belonging to their groups. A change of period, tag or keyword ends in
 * loadTimeline, whose answer replaces m_days; visibleGroups derives the groups from them, and
 * changed() tells listeners to read again. Reports live in m_cache under "<group key>_<period
 * name>", tied to the scope in m_cacheScope, and go to the store through persistReports. Two
 * generation counters discard answers that a newer load has overtaken, and coroutines check a
 * QPointer after a wait before touching members again.
 */
#include "app/insights/timeline/timeline_state.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/insights/reports/timeline_report_api.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/toast.h"

#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace corvana {

namespace {

const QString stateLogTag = QStringLiteral("Timeline");
const QString generationLogTag = QStringLiteral("TimelineReport");

// Returns a copy, so the result outlives the list searched; an unknown key gives nullopt.
std::optional<TimelinePeriodGroup> groupWithKey(const std::vector<TimelinePeriodGroup> &groups, const QString &key)
{
    for (const auto &g : groups) {
        if (g.key == key)
            return g;
    }
    return std::nullopt;
}

// The callback holds the route weakly: a button or dismissal firing after the route is deleted
// does nothing.
std::function<void()> finishRoute(QPointer<DialogRoute> route, int code)
{
    return [route, code] {
        if (route)
            route->finish(code);
    };
}

struct GenerationPrompt
{
    QString title;
    QString message;
    QString confirmLabel;
};

// `x` is the period's label and lands in the middle of each text. With x = "周" and regenerate =
// true the title reads "重新生成周报", the button "确认重新生成", and the message gains the warning that the
// existing report is overwritten.
GenerationPrompt generationPrompt(const QString &x, bool regenerate)
{
    const QString again = regenerate ? QStringLiteral("重新") : QString();
    return {again + QStringLiteral("生成") + x + QStringLiteral("报"),
            QStringLiteral("将使用 AI ") + again + QStringLiteral("为你生成") + x + QStringLiteral("报，")
                + (regenerate ? QStringLiteral("覆盖现有报告，") : QString())
                + QStringLiteral("大约需要 30~90 秒，将消耗少量 AI 积分。\n生成期间可正常使用应用，完成后按钮会自动更新。"),
            QStringLiteral("确认") + again + QStringLiteral("生成")};
}

// The shared confirmation panel with its close icon; only the confirm button answers true.
QCoro::Task<bool> askReportConfirm(QWidget *context, GenerationPrompt prompt)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    route->setContent(makeConfirmDialogContent(prompt.title, prompt.message, prompt.confirmLabel,
                                               finishRoute(guard, 1), finishRoute(guard, 0), false));
    route->setOnDismiss(finishRoute(guard, DialogRoute::gone)); // a tap outside gives no answer
    route->present();
    // Confirm finishes with 1, the other button with 0 and an outside tap with `gone`; comparing
    // with 1 folds the last two into "no".
    const int code = co_await route->answer();
    co_return code == 1;
}

// Made outside the coroutine that hands it on (GCC and capturing lambdas there).
std::function<void()> regenerateAction(QPointer<TimelineState> state, TimelinePeriodGroup group)
{
    // The report view keeps this callback, so it must not own or assume the state: the weak
    // pointer covers a state deleted first, and the group is held by value. The discarded task
    // keeps running, as QCoro tasks start at once and don't need their handle.
    return [state, group = std::move(group)] {
        if (state)
            (void)state->confirmRegenerateReport(group);
    };
}

} // namespace

// An index outside 0–2 is pulled to the nearest end, so 5 becomes 2; setPeriod instead ignores
// such values.
TimelineState::TimelineState(int periodIndex, QWidget *context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_debounce(new QTimer(this))
    , m_periodIndex(std::clamp(periodIndex, 0, 2))
{
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(300);
    connect(m_debounce, &QTimer::timeout, this, [this] { (void)loadTimeline(); });
}

TimelineState::~TimelineState() = default;

// The fallback is looked up at each call and not stored, so a repository set later is used from
// the next load on.
std::shared_ptr<FollowupRepository> TimelineState::repository()
{
    if (!m_repository)
        return followupRepository();
    return m_repository;
}

void TimelineState::start()
{
    // A broken report cache must not keep the days from loading, so the exception ends here.
    try {
        loadTimelineReportBaseline();
    } catch (...) {
        Logger::error(QStringLiteral("加载战报缓存失败"), stateLogTag, describeException(std::current_exception()));
    }
    (void)loadTimeline();
}

// Without `filtered` only the day count is set and the filter fields keep their defaults, which is
// how the unfiltered counts are fetched.
TimelineDailyRequest TimelineState::request(int days, bool filtered) const
{
    TimelineDailyRequest r;
    r.days = days;
    if (filtered) {
        r.keyword = m_keyword; // a keyword of spaces goes as typed
        r.filterNeeds = m_tags[needsTag];
        r.filterAmount = m_tags[amountTag];
        r.filterNextAction = m_tags[nextActionTag];
        r.filterRisk = m_tags[riskTag];
    }
    return r;
}

// m_days is left alone, so the days loaded earlier remain available beside the error. The waiting
// report key is dropped, or a later unrelated load would open that report.
void TimelineState::failLoad()
{
    m_loading = false;
    m_loaded = true;
    m_error = QStringLiteral("加载工作日志失败，请重试");
    m_pendingReportKey.reset();
    Q_EMIT changed();
}

QCoro::Task<> TimelineState::loadTimeline()
{
    QPointer self(this);
    // Takes a number for this load. If the period changes while load 1 waits, load 2 raises the
    // counter, and the answer of load 1 is dropped at the check below because 1 != 2.
    const int g = ++m_loadGeneration;
    m_loading = true;
    Q_EMIT changed();
    // The local shared pointer keeps the repository alive across the wait, even if setRepository
    // swaps it or the state is destroyed.
    auto repo = repository();
    std::optional<std::vector<TimelineDay>> answer;
    bool thrown = false;
    try {
        auto task = repo->timelineDaily(request(periodDays(m_periodIndex), true));
        answer = co_await task;
    } catch (...) {
        Logger::error(QStringLiteral("加载工作日志失败"), stateLogTag, describeException(std::current_exception()));
        thrown = true;
    }
    // An overtaken load leaves m_loading set on purpose: the newer load still runs and clears it
    // itself. `self` is tested first because m_loadGeneration can't be read once the state is
    // gone.
    if (!self || g != m_loadGeneration)
        co_return;
    if (thrown || !answer) {
        failLoad();
        co_return;
    }
    m_days = std::move(*answer);
    m_loading = false;
    m_loaded = true;
    m_error.reset();
    Q_EMIT changed();
    if (m_pendingReportKey) {
        // Copied before the reset, which destroys the stored string.
        const QString key = *m_pendingReportKey;
        m_pendingReportKey.reset();
        afterFrame(key);
    }
    (void)reloadUnfilteredCounts();
}

QCoro::Task<> TimelineState::refreshOnShow()
{
    // The scope comes first. If it changed, reloadReportCache deals with the unsaved reports and
    // clears m_unsaved, so the retry below only ever writes a cache whose scope is still current.
    reloadReportCache();
    if (m_unsaved) {
        try {
            persistReports();
        } catch (...) {
            // Kept for the next show; already logged when it first failed.
        }
    }
    auto load = loadTimeline();
    co_await load;
}

// The name is taken by value because it is used again after the wait. An unknown period name gives
// nullopt without a log entry; a null answer or an exception gives nullopt with one. No member is
// touched after the wait, so no liveness check is needed here.
QCoro::Task<std::optional<std::vector<TimelineDay>>> TimelineState::loadUnfilteredTimeline(QString periodName)
{
    const int index = periodIndexOfName(periodName);
    if (index < 0)
        co_return std::nullopt;
    auto repo = repository();
    std::optional<std::vector<TimelineDay>> days;
    try {
        auto task = repo->timelineDaily(request(periodDays(index), false));
        days = co_await task;
        if (!days)
            Logger::error(QStringLiteral("加载未筛选时间线失败(") + periodName + QLatin1Char(')'), generationLogTag);
    } catch (...) {
        Logger::error(QStringLiteral("加载未筛选时间线失败(") + periodName + QLatin1Char(')'), generationLogTag,
                      describeException(std::current_exception()));
        days.reset();
    }
    co_return days;
}

QCoro::Task<> TimelineState::reloadUnfilteredCounts()
{
    QPointer self(this);
    // Raised before any early return, so clearing the filter also invalidates a count load still
    // under way.
    const int u = ++m_unfilteredGeneration;
    // Old counts go at once; until new ones arrive currentFollowupCount answers -1 and no update
    // is shown.
    if (!m_unfilteredCounts.isEmpty()) {
        m_unfilteredCounts.clear();
        Q_EMIT changed();
    }
    // Without a filter the groups already carry their full counts.
    if (!hasActiveFilter())
        co_return;
    const QString period = periodName(m_periodIndex);
    std::vector<TimelinePeriodGroup> withReports;
    // Counts matter only for comparison with an existing report, so groups without one are left
    // out, and with none left the request is saved.
    for (const auto &g : visibleGroups()) {
        if (!m_cache.reports.value(g.key + QLatin1Char('_') + period).trimmed().isEmpty())
            withReports.push_back(g);
    }
    if (withReports.empty())
        co_return;
    auto loading = loadUnfilteredTimeline(period);
    const auto days = co_await loading;
    if (!self || u != m_unfilteredGeneration || !days)
        co_return;
    // The keys use the period name read before the wait, so switching the period meanwhile can't
    // file these counts under another period.
    for (const auto &g : withReports)
        m_unfilteredCounts.insert(g.key + QLatin1Char('_') + period, unfilteredFollowupCount(*days, g.key, period));
    Q_EMIT changed();
}

// Groups without cards are removed only under a filter; otherwise they stay in the list.
std::vector<TimelinePeriodGroup> TimelineState::visibleGroups() const
{
    auto groups = groupsForPeriod(m_days, m_periodIndex);
    if (hasActiveFilter())
        std::erase_if(groups, [](const TimelinePeriodGroup &g) { return g.cards.empty(); });
    return groups;
}

// The keyword is trimmed here, so one made of spaces counts as no filter.
bool TimelineState::hasActiveFilter() const
{
    return m_tags[0] || m_tags[1] || m_tags[2] || m_tags[3] || !m_keyword.trimmed().isEmpty();
}

void TimelineState::clearFilters()
{
    // A pending keyword load is cancelled, as its keyword is being cleared. No load starts here:
    // m_days keep the last answer until loadTimeline runs.
    m_debounce->stop();
    for (bool &tag : m_tags)
        tag = false;
    m_keyword.clear();
    Q_EMIT changed();
}

void TimelineState::toggleTag(Tag tag)
{
    m_tags[tag] = !m_tags[tag];
    (void)loadTimeline();
}

bool TimelineState::tagOn(Tag tag) const
{
    return m_tags[tag];
}

void TimelineState::setKeyword(const QString &keyword)
{
    if (keyword == m_keyword)
        return;
    m_keyword = keyword;
    // Starting a running timer restarts it: changes at 0, 100 and 250 ms give a single load at 550
    // ms.
    m_debounce->start();
}

void TimelineState::setPeriod(int periodIndex)
{
    if (periodIndex == m_periodIndex || periodIndex < 0 || periodIndex > 2)
        return;
    m_periodIndex = periodIndex;
    // Sent with the new index but the old days, so listeners see those regrouped for the new
    // period until the answer comes.
    Q_EMIT changed();
    (void)loadTimeline();
}

void TimelineState::openReportFromNotice(const QString &reportKey, int periodIndex)
{
    if (periodIndex >= 0 && periodIndex <= 2 && periodIndex != m_periodIndex) {
        // The key must be set before setPeriod, whose load picks it up when it succeeds. An index
        // outside 0–2 doesn't switch and is handled like a notice for the current period.
        m_pendingReportKey = reportKey;
        setPeriod(periodIndex);
    } else if (m_loading) {
        // The days being loaded replace the ones on screen: look in those.
        m_pendingReportKey = reportKey;
    } else {
        afterFrame(reportKey);
    }
}

void TimelineState::afterFrame(const QString &reportKey)
{
    QPointer self(this);
    // A zero timer fires on a later pass of the event loop, after the slots called directly by
    // changed() have returned, so the groups can be laid out before one is scrolled to.
    QTimer::singleShot(0, this, [self, reportKey] {
        if (self)
            self->openReportKey(reportKey);
    });
}

// Opens nothing when the cache has no text for the key. A visible group gets the full view through
// openReport; a group that is filtered out or not loaded gets the text and time only, without a
// regenerate action or a count of new follow-ups.
void TimelineState::openReportKey(const QString &reportKey)
{
    const QString text = m_cache.reports.value(reportKey).trimmed();
    if (text.isEmpty())
        return;
    const QString period = periodName(m_periodIndex);
    for (const auto &g : visibleGroups()) {
        if (g.key + QLatin1Char('_') + period == reportKey) {
            Q_EMIT scrollToGroupRequested(g.key);
            (void)openReport(g);
            return;
        }
    }
    WarReportViewInputs inputs;
    // The period name is what follows the first underscore: "g1_weekly" gives "weekly". An unknown
    // name yields a negative index, which max turns into 0.
    inputs.periodLabel = periodLabel(std::max(0, periodIndexOfName(reportKey.section(QLatin1Char('_'), 1))));
    inputs.report = text;
    if (m_cache.times.contains(reportKey))
        inputs.generatedAt = m_cache.times.value(reportKey);
    Q_EMIT reportViewRequested(inputs);
}

// ---------------------------------------------------------------- report cache

void TimelineState::loadTimelineReportBaseline()
{
    PreferencesStore &prefs = PreferencesStore::instance();
    const QString scope = reportCacheScope(prefs);
    TimelineReportCacheStore store(scope, prefs);
    m_cache = store.load();
    // Recorded only after the load succeeded. If it throws, the scope stays unset, so the next
    // reloadReportCache sees a difference and tries again.
    m_cacheScope = scope;
}

void TimelineState::reloadReportCache()
{
    PreferencesStore &prefs = PreferencesStore::instance();
    const QString scope = reportCacheScope(prefs);
    if (m_cacheScope == scope)
        return;
    // Must run before m_cache and m_cacheScope are replaced, since persistReports writes the one
    // into the other.
    if (m_unsaved) {
        try {
            persistReports(); // into the scope the report was made in
        } catch (...) {
            Logger::error(QStringLiteral("战报落盘失败"), generationLogTag, describeException(std::current_exception()));
        }
    }
    // Emptied and announced before the new cache is read, so reports of the old scope are not left
    // showing if that read throws.
    m_cache = {};
    m_unsaved = false;
    m_cacheScope = scope;
    Q_EMIT changed();
    TimelineReportCacheStore store(scope, prefs);
    const TimelineReportCache loaded = store.load();
    for (auto it = loaded.reports.begin(); it != loaded.reports.end(); ++it)
        m_cache.reports.insert(it.key(), it.value());
    for (auto it = loaded.times.begin(); it != loaded.times.end(); ++it)
        m_cache.times.insert(it.key(), it.value());
    for (auto it = loaded.counts.begin(); it != loaded.counts.end(); ++it)
        m_cache.counts.insert(it.key(), it.value());
    Q_EMIT changed();
}

void TimelineState::persistReports()
{
    PreferencesStore &prefs = PreferencesStore::instance();
    // Uses the scope the cache was loaded for, which can differ from the current one until
    // reloadReportCache has run.
    TimelineReportCacheStore store(m_cacheScope.value_or(reportCacheScope(prefs)), prefs);
    // Memory continues with the cache that save returns. If save throws, neither assignment
    // happens, so the reports and the unsaved mark stay as they were.
    m_cache = store.save(m_cache);
    m_unsaved = false;
}

// Turns a failed save into the unsaved mark, which refreshOnShow and reloadReportCache look at.
// The key serves only the log, as the whole cache is saved.
void TimelineState::tryPersist(const QString &key)
{
    try {
        persistReports();
    } catch (...) {
        // The report stays on the page; the next save or show writes it.
        m_unsaved = true;
        Logger::error(QStringLiteral("战报落盘失败(") + key + QLatin1Char(')'), generationLogTag,
                      describeException(std::current_exception()));
        showWarningToast(m_context, QStringLiteral("战报已生成，但未能保存到本机，稍后会自动重试"));
    }
}

// Depends on the period selected at the time of the call; code that waits must keep the key from
// before the wait.
QString TimelineState::reportKeyOf(const TimelinePeriodGroup &group) const
{
    return group.key + QLatin1Char('_') + periodName(m_periodIndex);
}

int TimelineState::currentFollowupCount(const TimelinePeriodGroup &group) const
{
    if (!hasActiveFilter())
        return group.followupCount;
    // A filtered group counts only matching follow-ups, so the separately loaded count is used, or
    // -1 while it is unknown.
    return m_unfilteredCounts.value(reportKeyOf(group), -1);
}

// With 5 stored and 8 now the result is 3. A missing or negative stored count, an unknown current
// count (-1) or a shrunken one gives 0, so callers never see a negative number.
int TimelineState::newFollowupsSince(const QString &key, int current) const
{
    const auto it = m_cache.counts.find(key);
    if (it == m_cache.counts.end() || *it < 0 || *it >= current)
        return 0;
    return current - *it;
}

bool TimelineState::hasReportUpdate(const TimelinePeriodGroup &group) const
{
    return newFollowupsSince(reportKeyOf(group), currentFollowupCount(group)) > 0;
}

QCoro::Task<> TimelineState::confirmGenerateReport(TimelinePeriodGroup group)
{
    QPointer self(this);
    // No dialog is shown for a report already being made.
    if (m_generatingKeys.contains(reportKeyOf(group)))
        co_return;
    auto asking = askReportConfirm(m_context, generationPrompt(periodLabel(m_periodIndex), false));
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    (void)generateReport(std::move(group));
}

QCoro::Task<> TimelineState::confirmRegenerateReport(TimelinePeriodGroup group)
{
    QPointer self(this);
    auto asking = askReportConfirm(m_context, generationPrompt(periodLabel(m_periodIndex), true));
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // The open view holds the old text, so it is asked to close and given 300 ms before generation
    // begins; the state may be destroyed in that pause, hence the second check.
    Q_EMIT reportViewCloseRequested();
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    if (!self)
        co_return;
    auto generating = generateReport(std::move(group));
    co_await generating;
}

QCoro::Task<std::optional<int>> TimelineState::freshFollowupCount(TimelinePeriodGroup group, QString periodName)
{
    auto loading = loadUnfilteredTimeline(periodName);
    const auto days = co_await loading;
    if (!days)
        co_return std::nullopt;
    // A group missing from loaded days is left to the counting function; nullopt is reserved for a
    // failed load, so callers can tell "unknown" from a number.
    co_return unfilteredFollowupCount(*days, group.key, periodName);
}

QCoro::Task<> TimelineState::generateReport(TimelinePeriodGroup group)
{
    QPointer self(this);
    // Period, key, scope and filter are fixed here because the user can change each of them during
    // the waits below.
    const int periodIndex = m_periodIndex;
    const QString x = periodLabel(periodIndex);
    const QString p = periodName(periodIndex);
    const QString key = group.key + QLatin1Char('_') + p;
    const std::optional<QString> scope0 = m_cacheScope;
    const bool filtered = hasActiveFilter();
    // While the state lives, each way out must remove this key again, or confirmGenerateReport
    // would refuse the group from then on.
    m_generatingKeys.insert(key);
    Q_EMIT changed();

    // One unfiltered load gives both the baseline and, locally, the group the
    // digest is built from: a filtered group would leave companies out.
    auto loading = loadUnfilteredTimeline(p);
    const auto unfiltered = co_await loading;
    if (!self)
        co_return;
    // The follow-up count the report is measured against later. If the load failed, the group's
    // own count serves only without a filter; under a filter it would be too low and later show
    // false new follow-ups, so it stays unknown.
    std::optional<int> baseline;
    if (unfiltered)
        baseline = unfilteredFollowupCount(*unfiltered, group.key, p);
    else if (!filtered)
        baseline = group.followupCount;

    QString report;
    std::exception_ptr failure;
    if (isLocalDataMode()) {
        std::optional<TimelinePeriodGroup> source;
        if (unfiltered)
            source = groupWithKey(groupsForPeriod(*unfiltered, periodIndex), group.key);
        else if (!filtered)
            source = group;
        // Load failed and a filter is on: there is no complete group to build from. A load that
        // worked but lacks the group goes on to the "no records" message below instead.
        if (!source && !unfiltered) {
            m_generatingKeys.remove(key);
            Q_EMIT changed();
            ErrorToastOptions toast;
            toast.title = QStringLiteral("报告生成失败");
            showErrorToast(m_context, QStringLiteral("生成失败，请稍后重试"), toast);
            co_return;
        }
        const auto digest = source ? periodDigest(*source) : std::nullopt;
        if (!digest) {
            m_generatingKeys.remove(key);
            Q_EMIT changed();
            ErrorToastOptions toast;
            toast.title = QStringLiteral("报告生成失败");
            showErrorToast(m_context,
                           group.label + QStringLiteral("暂无已汇总的跟进记录，无法生成") + x
                               + QStringLiteral("。请先在「识别列表」确认归档并生成跟进摘要，或选择有跟进条目的日期。"),
                           toast);
            co_return;
        }
        try {
            auto call = generateTimelineReportFromData(digest->companyCount, digest->text,
                                                       periodTitle(group.key, p == QStringLiteral("weekly")), p);
            report = co_await call;
        } catch (...) {
            // Kept rather than handled here, so local and remote generation share the failure path
            // below.
            failure = std::current_exception();
        }
    } else {
        try {
            auto call = generateTimelineReport(group.key, p);
            report = co_await call;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    const DateTime now = DateTime::now();
    // The page was closed during generation. The finished report is still written to the scope it
    // was started in, using locals only.
    if (!self) {
        if (!failure)
            storeReportInScope(key, baseline, now, scope0, report);
        co_return;
    }
    if (failure) {
        // An earlier report stays in the cache untouched; whether there is one shapes the message.
        const bool hadPrevious = !m_cache.reports.value(key).trimmed().isEmpty();
        m_generatingKeys.remove(key);
        Q_EMIT changed();
        Logger::error(QStringLiteral("生成报告失败(") + p + QStringLiteral(", hadPrevious=")
                          + (hadPrevious ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'),
                      generationLogTag, describeException(failure));
        ErrorToastOptions toast;
        toast.title = QStringLiteral("报告生成失败");
        showErrorToast(m_context, reportFailureMessage(failure, hadPrevious), toast);
        co_return;
    }
    // m_cache now belongs to another scope, so the report bypasses it and goes straight to the
    // store of the old one.
    if (m_cacheScope != scope0) {
        // The space changed meanwhile: the report belongs to the old one.
        storeReportInScope(key, baseline, now, scope0, report);
        m_generatingKeys.remove(key);
        Q_EMIT changed();
        co_return;
    }
    m_generatingKeys.remove(key);
    m_cache.reports.insert(key, report);
    m_cache.times.insert(key, now);
    // An unknown count must also remove the previous report's. Were an old 5 left behind, 8
    // follow-ups would show as 3 new ones against a report just made.
    if (baseline)
        m_cache.counts.insert(key, *baseline);
    else
        m_cache.counts.remove(key);
    Q_EMIT changed();
    tryPersist(key);
    (void)reloadUnfilteredCounts();
    postReportNotice(key, group.label, p);
}

QCoro::Task<> TimelineState::openReport(TimelinePeriodGroup group)
{
    QPointer self(this);
    const QString key = reportKeyOf(group);
    const QString text = m_cache.reports.value(key).trimmed();
    if (text.isEmpty()) {
        TitleOption title;
        title.title = QStringLiteral("无法查看");
        showWarningToast(m_context, QStringLiteral("报告内容为空，请重新生成"), title);
        co_return;
    }
    int c = group.followupCount;
    // Under a filter the full count is fetched afresh, so the view opens only after that load;
    // without one it opens without waiting.
    if (hasActiveFilter()) {
        auto counting = freshFollowupCount(group, periodName(m_periodIndex));
        const auto n = co_await counting;
        if (!self)
            co_return;
        if (n)
            m_unfilteredCounts.insert(key, *n);
        // The report was replaced or removed during the wait, so the text taken above is outdated
        // and nothing opens.
        if (m_cache.reports.value(key).trimmed() != text)
            co_return;
        // A failed count becomes -1, which newFollowupsSince turns into 0: the report opens
        // without a hint of new follow-ups.
        c = n.value_or(-1);
    }
    WarReportViewInputs inputs;
    inputs.periodLabel = periodLabel(m_periodIndex);
    inputs.report = text;
    inputs.onRegenerate = regenerateAction(self, group);
    if (m_cache.times.contains(key))
        inputs.generatedAt = m_cache.times.value(key);
    inputs.newFollowupCount = newFollowupsSince(key, c);
    Q_EMIT reportViewRequested(inputs);
}

} // namespace corvana

#include "moc_timeline_state.cpp"
