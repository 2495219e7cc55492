#pragma once

#include "app/crm/contacts/followups/followup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class FollowupRepository;

// One page of a client's follow-ups for a deal (or for all deals without one).
struct FollowupPageRequest
{
    QString companyId{};
    std::optional<QString> projectId{};
    // With a deal: also the follow-ups that belong to no deal (the default deal's).
    bool includeUnassigned = false;
    qint64 offset = 0;
    qint64 limit = 50;
};
// None when the read failed; an empty list is an answer.
using FollowupPageFetch = std::function<QCoro::Task<std::optional<std::vector<Followup>>>(FollowupPageRequest)>;
// Over a follow-up repository (the shared one when none is given); the cloud
// read keeps its failure apart from an empty answer.
[[nodiscard]] FollowupPageFetch repositoryFollowupFetch(std::shared_ptr<FollowupRepository> repository = {});

// Which follow-ups the timeline shows: the deal, and whether it is the client's default.
struct FollowupSelection
{
    bool isDefault = false;
    std::optional<QString> dealId{};
};

// The paging of further pages: another page may exist; one request runs.
struct FollowupPager
{
    static constexpr int pageSize = 50;
    bool hasMore = false;
    bool loading = false;
};

// One guarded further page; none while the pager is busy or exhausted, or
// when the read failed (logged).
QCoro::Task<std::optional<std::vector<Followup>>>
loadMoreFollowupsRequest(std::shared_ptr<FollowupPager> pager, FollowupPageFetch fetch, QString companyId,
                         qint64 offset, bool isDefault, qint64 limit, std::optional<QString> dealId);

// Appends the page's follow-ups not shown yet (the first of a repeat), in
// page order; answers how many it added.
int appendFollowupPage(std::vector<Followup> &shown, std::vector<Followup> page);

// The client page's follow-up list of the selected deal: first page, further
// pages and the reload after a save. It lives on the page; answers of an
// older first page, or arriving after the page is gone, change nothing.
class FollowupTimelineState : public QObject
{
    Q_OBJECT
public:
    static constexpr int reloadPageCap = 100;
    // Further pages of a reload asked for at the same time.
    static constexpr int reloadPagesInFlight = 4;

    struct Sources
    {
        QString companyId{};
        FollowupPageFetch fetch{};
        std::function<FollowupSelection()> selection{};
        // The first page waits while the deals load and none is selected.
        std::function<bool()> dealsLoading{};
        // Every state change ends in one call (the page redraws).
        std::function<void()> changed{};
    };

    FollowupTimelineState(Sources sources, QWidget *page);

    [[nodiscard]] const std::vector<Followup> &followups() const { return m_followups; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isLoadingMore() const { return m_loadingMore; }
    [[nodiscard]] bool hasMore() const { return m_pager->hasMore; }
    [[nodiscard]] const FollowupPager &pager() const { return *m_pager; }
    [[nodiscard]] quint64 generation() const { return m_generation; }

    QCoro::Task<> loadProjectFollowups();
    // Answers how many follow-ups the page added.
    QCoro::Task<int> loadMoreFollowups();
    // After a save: at least as many follow-ups as were shown, in one request
    // where the server honours the limit; below a server's cap the further
    // pages are asked for a few at a time and merged in page order.
    QCoro::Task<> reloadFollowupsAfterChange();
    // The timeline card's delete: asks, deletes, drops it from the list.
    QCoro::Task<> confirmDeleteFollowup(Followup followup, std::shared_ptr<FollowupRepository> repository);

    // The list without a reload (a delete).
    void replaceFollowups(std::vector<Followup> followups);

private:
    QCoro::Task<> loadFirstPage(qint64 limit);
    QCoro::Task<> loadPagesUpTo(qint64 wanted);
    // Merges a further page as the load-more row does; the follow-ups added,
    // 0 when paging stops (failed, or a full page of known ones: toasts).
    int takeFurtherPage(std::optional<std::vector<Followup>> page);
    void notify();
    [[nodiscard]] bool pageShown() const;

    Sources m_sources;
    QPointer<QWidget> m_page;
    std::vector<Followup> m_followups;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_loadingMore = false;
    quint64 m_generation = 0;
    // The reload's paging run that holds the loading-more state, 0 for none.
    quint64 m_pagingRun = 0;
    quint64 m_pagingRuns = 0;
    FollowupSelection m_selection;
    std::shared_ptr<FollowupPager> m_pager = std::make_shared<FollowupPager>();
};

} // namespace corvana
