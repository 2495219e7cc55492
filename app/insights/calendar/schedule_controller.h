#pragma once

#include "app/crm/deals/sales_action.h"
#include "app/insights/calendar/calendar_layout.h"
#include "app/insights/schedule/schedule_event_repository.h"

#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// The calendar page's data: the focused range, the events and open actions of
// the last load, and the loads themselves. Lists are replaced, never edited in
// place; only the newest load writes its answer.
class ScheduleController : public QObject
{
    Q_OBJECT
public:
    explicit ScheduleController(std::shared_ptr<ScheduleEventRepository> repository, QObject *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<ScheduleEventRepository> &repository() const { return m_repository; }
    [[nodiscard]] DateTime focusedDate() const { return m_focused; }
    [[nodiscard]] ScheduleViewMode viewMode() const { return m_viewMode; }
    [[nodiscard]] const QList<ScheduleEvent> &events() const { return m_events; }
    [[nodiscard]] const std::vector<SalesAction> &actions() const { return *m_actions; }
    // The same list, shared with the grids that draw it (it is replaced, never edited).
    [[nodiscard]] const std::shared_ptr<const std::vector<SalesAction>> &sharedActions() const { return m_actions; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool loadedOnce() const { return m_loadedOnce; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_errorText; }
    [[nodiscard]] bool actionLayerFailed() const { return m_actionLayerFailed; }
    [[nodiscard]] bool truncated() const { return m_truncated; }
    [[nodiscard]] std::optional<ScheduleEventType> typeFilter() const { return m_typeFilter; }
    [[nodiscard]] int generation() const { return m_generation; }

    [[nodiscard]] ScheduleRange range() const { return scheduleRangeFor(m_viewMode, m_focused); }
    // In the range (an event ending at its start included) and of the filtered type, by start.
    [[nodiscard]] QList<ScheduleEvent> visibleEvents() const;
    [[nodiscard]] std::vector<SalesAction> openActions() const;
    [[nodiscard]] bool isEmptyState() const;

    QCoro::Task<> loadScheduleWithActionLayer();
    void shift(int step);
    void goToToday();
    void setTypeFilter(std::optional<ScheduleEventType> type);
    void setViewMode(ScheduleViewMode mode);
    void openDay(const DateTime &date);
    // A new store of the current data mode; `clear` also drops what the old space showed.
    void switchRepository(bool clear = false);

    QCoro::Task<bool> createEvent(ScheduleEvent event, ScheduleEventRepository::ErrorCallback onError = {});
    QCoro::Task<bool> updateEvent(QString id, Json changes, ScheduleEventRepository::ErrorCallback onError = {});
    QCoro::Task<bool> deleteEvent(QString id);
    [[nodiscard]] QString seriesOf(const QString &id) const;

    // Tests and the benchmark: the data of a finished load, without a request.
    void applyLoaded(QList<ScheduleEvent> events, std::vector<SalesAction> actions);

Q_SIGNALS:
    void changed();

private:
    void startLoad();
    // A load running while a write patched the list read the store before the
    // write; a newer load replaces its answer.
    void reloadIfLoading();
    [[nodiscard]] ScheduleEventRepository::ErrorCallback errorCallbackFor(ScheduleEventRepository::ErrorCallback cb) const;

    std::shared_ptr<ScheduleEventRepository> m_repository;
    DateTime m_focused;
    ScheduleViewMode m_viewMode = ScheduleViewMode::week;
    QList<ScheduleEvent> m_events;
    std::shared_ptr<const std::vector<SalesAction>> m_actions = std::make_shared<const std::vector<SalesAction>>();
    bool m_loading = false;
    bool m_loadedOnce = false;
    std::optional<QString> m_errorText;
    bool m_actionLayerFailed = false;
    bool m_truncated = false;
    std::optional<ScheduleEventType> m_typeFilter;
    int m_generation = 0;
};

} // namespace corvana
