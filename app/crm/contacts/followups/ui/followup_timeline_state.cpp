#include "app/crm/contacts/followups/ui/followup_timeline_state.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/toast.h"

#include <QSet>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <utility>

namespace corvana {

namespace {

const QString pageTag = QStringLiteral("ClientDetail");
const QString loadFailed = QStringLiteral("跟进记录加载失败，请重试");

QCoro::Task<std::optional<std::vector<Followup>>> fetchFromRepository(std::shared_ptr<FollowupRepository> repository,
                                                                       FollowupPageRequest r)
{
    if (!repository)
        repository = followupRepository();
    FollowupListQuery query;
    query.projectId = r.projectId;
    query.includeWithoutProject = r.includeUnassigned && r.projectId.has_value();
    query.offset = r.offset;
    query.limit = r.limit;
    if (repository->isLocal()) {
        auto listing = repository->listByCompany(r.companyId, query);
        co_return std::optional<std::vector<Followup>>(co_await listing);
    }
    // The cloud list answers empty on failure; the page read tells them apart.
    auto fetching = apiFetchCompanyFollowups(r.companyId, query);
    co_return co_await fetching;
}

// One further page; an error thrown on the way is logged and gives none.
QCoro::Task<std::optional<std::vector<Followup>>> fetchFurtherPage(FollowupPageFetch fetch, FollowupPageRequest r)
{
    std::optional<std::vector<Followup>> page;
    try {
        auto fetching = fetch(std::move(r));
        page = co_await fetching;
    } catch (...) {
        Logger::error(QStringLiteral("加载更多跟进记录失败"), pageTag, describeException(std::current_exception()));
        page.reset();
    }
    co_return page;
}

// The further pages of one reload, in the order they were asked for. Each
// answer lands in its slot and wakes the reload, so it merges what is next in
// order however the answers arrive.
class PageRun : public QObject
{
public:
    struct Slot
    {
        qint64 offset = 0;
        qint64 limit = 0;
        bool done = false;
        std::optional<std::vector<Followup>> page;
    };
    // A deque: a slot stays where it is while later ones are added.
    std::deque<Slot> slots;
    int inFlight = 0;

    // Suspends the reload until the next answer.
    class NextAnswer
    {
    public:
        explicit NextAnswer(PageRun &run)
            : m_run(run)
        {
        }
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { m_run.m_waiting = waiting; }
        void await_resume() const noexcept {}

    private:
        PageRun &m_run;
    };

    // After the current event, so the reload never runs inside the answer's
    // own handler; answers arriving together wake it once.
    void answered()
    {
        if (!m_waiting)
            return;
        const std::coroutine_handle<> waiting = std::exchange(m_waiting, {});
        QMetaObject::invokeMethod(this, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }

private:
    std::coroutine_handle<> m_waiting;
};

QCoro::Task<> runFurtherPage(std::shared_ptr<PageRun> run, size_t slot, FollowupPageFetch fetch, FollowupPageRequest r)
{
    auto fetching = fetchFurtherPage(std::move(fetch), std::move(r));
    auto page = co_await fetching;
    PageRun::Slot &s = run->slots[slot];
    s.page = std::move(page);
    s.done = true;
    --run->inFlight;
    run->answered();
}

} // namespace

FollowupPageFetch repositoryFollowupFetch(std::shared_ptr<FollowupRepository> repository)
{
    return [repository](FollowupPageRequest r) { return fetchFromRepository(repository, std::move(r)); };
}

QCoro::Task<std::optional<std::vector<Followup>>>
loadMoreFollowupsRequest(std::shared_ptr<FollowupPager> pager, FollowupPageFetch fetch, QString companyId,
                         qint64 offset, bool isDefault, qint64 limit, std::optional<QString> dealId)
{
    if (pager->loading || !pager->hasMore)
        co_return std::nullopt;
    pager->loading = true;
    FollowupPageRequest r;
    r.companyId = std::move(companyId);
    r.projectId = std::move(dealId);
    r.includeUnassigned = isDefault;
    r.offset = offset;
    r.limit = limit;
    auto fetching = fetchFurtherPage(std::move(fetch), std::move(r));
    auto page = co_await fetching;
    if (page)
        pager->hasMore = qint64(page->size()) >= limit;
    pager->loading = false;
    co_return page;
}

int appendFollowupPage(std::vector<Followup> &shown, std::vector<Followup> page)
{
    // Only the page's ids are hashed and the shown list is walked in place:
    // a reload of many pages costs one pass per page, never a copy of the list.
    QSet<QString> fresh;
    fresh.reserve(qsizetype(page.size()));
    for (const Followup &f : page)
        fresh.insert(f.id);
    for (const Followup &f : shown) {
        if (fresh.isEmpty())
            break;
        fresh.remove(f.id);
    }
    const size_t before = shown.size();
    for (Followup &f : page) {
        // The first of a repeat inside the page takes the id out.
        if (fresh.remove(f.id))
            shown.push_back(std::move(f));
    }
    return int(shown.size() - before);
}

// ---------------------------------------------------------------- state

FollowupTimelineState::FollowupTimelineState(Sources sources, QWidget *page)
    : QObject(page)
    , m_sources(std::move(sources))
    , m_page(page)
{
    if (!m_sources.fetch)
        m_sources.fetch = repositoryFollowupFetch();
}

void FollowupTimelineState::notify()
{
    if (m_sources.changed)
        m_sources.changed();
}

bool FollowupTimelineState::pageShown() const
{
    return m_page && m_page->isVisible();
}

void FollowupTimelineState::replaceFollowups(std::vector<Followup> followups)
{
    m_followups = std::move(followups);
    notify();
}

QCoro::Task<> FollowupTimelineState::loadProjectFollowups()
{
    auto loading = loadFirstPage(FollowupPager::pageSize);
    co_await loading;
}

QCoro::Task<> FollowupTimelineState::loadFirstPage(qint64 limit)
{
    const FollowupSelection selection = m_sources.selection ? m_sources.selection() : FollowupSelection{};
    const bool dealsLoading = m_sources.dealsLoading && m_sources.dealsLoading();
    if (!selection.dealId && dealsLoading)
        co_return;
    QPointer<FollowupTimelineState> self(this);
    const quint64 generation = ++m_generation;
    m_selection = selection;
    m_loading = true;
    notify();
    try {
        FollowupPageRequest r;
        r.companyId = m_sources.companyId;
        r.projectId = selection.dealId;
        r.includeUnassigned = selection.isDefault;
        r.offset = 0;
        r.limit = limit;
        auto fetching = m_sources.fetch(std::move(r));
        auto page = co_await fetching;
        if (!self || !m_page || generation != m_generation)
            co_return; // closed, or a newer first page started
        if (page) {
            m_followups = std::move(*page);
            m_error.reset();
            // A page cut short by a smaller server cap still counts as full.
            m_pager->hasMore = qint64(m_followups.size()) >= FollowupPager::pageSize;
        } else {
            m_followups.clear();
            m_pager->hasMore = false;
            m_error = loadFailed;
        }
        m_loading = false;
        notify();
    } catch (...) {
        Logger::error(QStringLiteral("加载跟进记录失败"), pageTag, describeException(std::current_exception()));
        if (!self || !m_page || generation != m_generation)
            co_return;
        // The list shown before stays under the refresh-failed banner.
        m_error = loadFailed;
        m_loading = false;
        notify();
    }
}

QCoro::Task<int> FollowupTimelineState::loadMoreFollowups()
{
    if (m_loadingMore || !m_pager->hasMore)
        co_return 0;
    QPointer<FollowupTimelineState> self(this);
    m_loadingMore = true;
    notify();
    const quint64 generation = m_generation;
    const qint64 shown = qint64(m_followups.size());
    // After deletes the next page asks only for what is missing from a full one.
    const qint64 limit = FollowupPager::pageSize - shown > 0 ? FollowupPager::pageSize - shown : FollowupPager::pageSize;
    auto requesting = loadMoreFollowupsRequest(m_pager, m_sources.fetch, m_sources.companyId, shown,
                                               m_selection.isDefault, limit, m_selection.dealId);
    auto page = co_await requesting;
    if (!self || !m_page)
        co_return 0;
    if (generation != m_generation) {
        m_loadingMore = false;
        notify();
        co_return 0;
    }
    const int added = takeFurtherPage(std::move(page));
    m_loadingMore = false;
    notify();
    co_return added;
}

int FollowupTimelineState::takeFurtherPage(std::optional<std::vector<Followup>> page)
{
    if (!page) {
        if (pageShown())
            showErrorToast(m_page, QStringLiteral("加载更多跟进失败，请重试"));
        return 0;
    }
    const qint64 pageSize = qint64(page->size());
    const int added = appendFollowupPage(m_followups, std::move(*page));
    if (added == 0 && pageSize >= FollowupPager::pageSize) {
        // A full page of known items: the list moved on the server.
        if (pageShown())
            showErrorToast(m_page, QStringLiteral("跟进记录有更新，请刷新后继续加载"));
        return 0;
    }
    return added;
}

QCoro::Task<> FollowupTimelineState::reloadFollowupsAfterChange()
{
    QPointer<FollowupTimelineState> self(this);
    const qint64 shown = qint64(m_followups.size());
    // One request for everything shown; only a server that caps pages below
    // that needs the further pages.
    auto first = loadFirstPage(std::max<qint64>(FollowupPager::pageSize, shown));
    co_await first;
    if (!self || !m_page)
        co_return;
    auto rest = loadPagesUpTo(shown);
    co_await rest;
}

// The load-more steps until `wanted` are shown, but up to four pages in
// flight: each is asked for at the offset the one before it would leave, and
// merged only in order, so the list is the one page-by-page loading gives. A
// page that fails or adds nothing ends it there; a merge that leaves another
// offset than planned (a repeat in a page, a delete meanwhile) drops the
// answers still out and plans again from there.
QCoro::Task<> FollowupTimelineState::loadPagesUpTo(qint64 wanted)
{
    QPointer<FollowupTimelineState> self(this);
    const quint64 generation = m_generation;
    if (qint64(m_followups.size()) >= wanted || !m_pager->hasMore)
        co_return;
    // A load-more of the user's still out keeps the row's state, as it did page by page.
    if (m_loadingMore && m_pagingRun == 0)
        co_return;
    const quint64 run = ++m_pagingRuns;
    m_pagingRun = run;
    m_loadingMore = true;
    m_pager->loading = true;
    notify();

    auto pages = std::make_shared<PageRun>();
    std::deque<size_t> planned;
    qint64 nextOffset = qint64(m_followups.size());
    int loads = 0;
    bool more = true;
    // The page redraws once when the run ends, not after every page: a
    // redraw takes the whole list and lays out the panel again.
    bool merged = false;
    while (true) {
        while (more && pages->inFlight < reloadPagesInFlight && loads < reloadPageCap && nextOffset < wanted) {
            // As the load-more row asks: what a first page misses after deletes, else a page.
            const qint64 limit = FollowupPager::pageSize - nextOffset > 0 ? FollowupPager::pageSize - nextOffset
                                                                         : qint64(FollowupPager::pageSize);
            pages->slots.push_back(PageRun::Slot{nextOffset, limit, false, std::nullopt});
            planned.push_back(pages->slots.size() - 1);
            ++pages->inFlight;
            ++loads;
            nextOffset += limit;
            FollowupPageRequest r;
            r.companyId = m_sources.companyId;
            r.projectId = m_selection.dealId;
            r.includeUnassigned = m_selection.isDefault;
            r.offset = pages->slots.back().offset;
            r.limit = limit;
            auto task = runFurtherPage(pages, pages->slots.size() - 1, m_sources.fetch, std::move(r));
            (void)task; // runs on; its answer lands in the slot
        }
        if (planned.empty())
            break;
        if (!pages->slots[planned.front()].done) {
            co_await PageRun::NextAnswer(*pages);
            if (!self || !m_page)
                co_return;
            if (generation != m_generation)
                break; // a newer first page: its list stands
            continue;
        }
        PageRun::Slot &slot = pages->slots[planned.front()];
        planned.pop_front();
        if (generation != m_generation)
            break;
        if (slot.offset != qint64(m_followups.size())) {
            planned.clear();
            nextOffset = qint64(m_followups.size());
            continue;
        }
        if (slot.page)
            m_pager->hasMore = qint64(slot.page->size()) >= slot.limit;
        const int added = takeFurtherPage(std::exchange(slot.page, std::nullopt));
        if (added == 0 || !m_pager->hasMore || qint64(m_followups.size()) >= wanted) {
            more = false;
            planned.clear();
        }
        merged = true;
    }
    if (m_pagingRun != run) {
        // A newer reload's paging holds the state now.
        if (merged)
            notify();
        co_return;
    }
    m_pagingRun = 0;
    m_loadingMore = false;
    m_pager->loading = false;
    notify();
}

QCoro::Task<> FollowupTimelineState::confirmDeleteFollowup(Followup followup, std::shared_ptr<FollowupRepository> repository)
{
    QPointer<FollowupTimelineState> self(this);
    QPointer<QWidget> page = m_page;
    if (!page)
        co_return;
    auto asking = confirmActionDialog(page, QStringLiteral("删除跟进记录"), QStringLiteral("确认删除这条跟进记录？此操作不可撤销。"),
                                      QStringLiteral("删除"));
    if (!co_await asking)
        co_return;
    if (!repository)
        repository = followupRepository();
    bool deleted = false;
    try {
        auto removing = repository->remove(followup.id);
        deleted = co_await removing;
    } catch (...) {
        Logger::error(QStringLiteral("删除跟进记录失败"), pageTag, describeException(std::current_exception()));
    }
    if (!self || !page || !page->isVisible())
        co_return;
    if (!deleted) {
        showErrorToast(page, QStringLiteral("删除失败"));
        co_return;
    }
    // No reload: paging goes on from the smaller offset.
    std::vector<Followup> rest;
    rest.reserve(m_followups.size());
    for (const Followup &f : m_followups)
        if (f.id != followup.id)
            rest.push_back(f);
    replaceFollowups(std::move(rest));
}

} // namespace corvana

#include "moc_followup_timeline_state.cpp"
