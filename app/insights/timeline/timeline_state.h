#pragma once

#include "app/crm/contacts/followups/followup_repository.h"
#include "app/insights/reports/timeline_report_cache.h"
#include "app/insights/timeline/period_groups.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace corvana {

// What the report view shows; a snapshot taken when it opens.
struct WarReportViewInputs
{
    QString periodLabel;
    QString report;
    std::function<void()> onRegenerate{};
    std::optional<DateTime> generatedAt{};
    int newFollowupCount = 0;
};

// The work-log page's data: the period, the tag filters and keyword, the loaded
// days and the war reports of the current device and space. Loads drop stale
// answers by generation; every step after an await checks the state still lives.
class TimelineState : public QObject
{
    Q_OBJECT
public:
    enum Tag { needsTag, amountTag, nextActionTag, riskTag };

    // `context` is where its dialogs and toasts show (the page).
    TimelineState(int periodIndex, QWidget *context, QObject *parent = nullptr);
    ~TimelineState() override;

    // The repository answering the timeline; the process-wide one by default.
    void setRepository(std::shared_ptr<FollowupRepository> repository) { m_repository = std::move(repository); }

    // The cached reports of the scope, then the first load.
    void start();
    QCoro::Task<> loadTimeline();
    // The report cache of a changed scope (and an unsaved report), then a load.
    QCoro::Task<> refreshOnShow();
    QCoro::Task<> reloadUnfilteredCounts();
    // The period's days without keyword and tags; none after a logged failure.
    QCoro::Task<std::optional<std::vector<TimelineDay>>> loadUnfilteredTimeline(QString periodName);

    [[nodiscard]] std::vector<TimelinePeriodGroup> visibleGroups() const;
    [[nodiscard]] bool hasActiveFilter() const;
    void clearFilters();
    void toggleTag(Tag tag);
    [[nodiscard]] bool tagOn(Tag tag) const;
    // The search box's text, loaded 300 ms after the last change.
    void setKeyword(const QString &keyword);
    void setPeriod(int periodIndex);
    // A report notice: another period loads first; a running load keeps the key for its answer.
    void openReportFromNotice(const QString &reportKey, int periodIndex);
    void openReportKey(const QString &reportKey);
    void afterFrame(const QString &reportKey);

    // --- war reports ---
    void loadTimelineReportBaseline();
    void reloadReportCache();
    // Throws when the save failed; the maps are kept and saved at the next call.
    void persistReports();
    [[nodiscard]] QString reportKeyOf(const TimelinePeriodGroup &group) const;
    [[nodiscard]] int currentFollowupCount(const TimelinePeriodGroup &group) const;
    [[nodiscard]] int newFollowupsSince(const QString &key, int current) const;
    [[nodiscard]] bool hasReportUpdate(const TimelinePeriodGroup &group) const;
    QCoro::Task<> confirmGenerateReport(TimelinePeriodGroup group);
    QCoro::Task<> confirmRegenerateReport(TimelinePeriodGroup group);
    QCoro::Task<> generateReport(TimelinePeriodGroup group);
    QCoro::Task<std::optional<int>> freshFollowupCount(TimelinePeriodGroup group, QString periodName);
    QCoro::Task<> openReport(TimelinePeriodGroup group);

    // Read by the page and tests.
    [[nodiscard]] int periodIndex() const { return m_periodIndex; }
    [[nodiscard]] const QString &keyword() const { return m_keyword; }
    [[nodiscard]] const std::vector<TimelineDay> &days() const { return m_days; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const QMap<QString, QString> &reports() const { return m_cache.reports; }
    [[nodiscard]] const QMap<QString, DateTime> &reportTimes() const { return m_cache.times; }
    [[nodiscard]] const QMap<QString, int> &reportCounts() const { return m_cache.counts; }
    [[nodiscard]] const QMap<QString, int> &unfilteredCounts() const { return m_unfilteredCounts; }
    [[nodiscard]] const QSet<QString> &generatingKeys() const { return m_generatingKeys; }
    [[nodiscard]] const std::optional<QString> &cacheScope() const { return m_cacheScope; }
    [[nodiscard]] const std::optional<QString> &pendingReportKey() const { return m_pendingReportKey; }
    [[nodiscard]] bool hasUnsavedReports() const { return m_unsaved; }
    [[nodiscard]] QTimer *debounceTimer() const { return m_debounce; }

Q_SIGNALS:
    void changed();
    void scrollToGroupRequested(const QString &groupKey);
    void reportViewRequested(const WarReportViewInputs &inputs);
    // The open report view closes (a regeneration starts).
    void reportViewCloseRequested();

private:
    [[nodiscard]] TimelineDailyRequest request(int days, bool filtered) const;
    [[nodiscard]] std::shared_ptr<FollowupRepository> repository();
    void failLoad();
    void tryPersist(const QString &key);

    QPointer<QWidget> m_context;
    std::shared_ptr<FollowupRepository> m_repository;
    bool m_tags[4] = {false, false, false, false};
    QString m_keyword;
    QTimer *m_debounce = nullptr;
    int m_loadGeneration = 0;
    std::vector<TimelineDay> m_days;
    bool m_loading = true;
    bool m_loaded = false;
    std::optional<QString> m_error;
    int m_periodIndex = 0;
    TimelineReportCache m_cache;
    QMap<QString, int> m_unfilteredCounts;
    int m_unfilteredGeneration = 0;
    QSet<QString> m_generatingKeys;
    std::optional<QString> m_cacheScope;
    std::optional<QString> m_pendingReportKey;
    bool m_unsaved = false;
};

} // namespace corvana
