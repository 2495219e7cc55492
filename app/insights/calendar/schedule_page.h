#pragma once

#include "app/insights/calendar/event_editor_dialog.h"
#include "app/insights/calendar/schedule_controller.h"
#include "app/shell_api/section_page.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class QStackedWidget;
class QVBoxLayout;

namespace corvana {

struct CalendarCallbacks;
class BusyRing;
class CorvanaButton;
class FormDropdown;
class MonthGrid;
class SegmentedTabs;
class StyledLabel;
class TimeGrid;

// The answer of the sales-action dialog.
enum class ActionDialogChoice { open, convert };

// The client functions the editor gets from the calendar: the process-wide
// client repository in both data modes.
QCoro::Task<std::optional<Client>> loadEventClient(QString id);
QCoro::Task<std::vector<Client>> searchClientsForEvent(std::optional<QString> text);

// "日程": month, week and day views of the events and the open sales actions due.
class SchedulePage : public SectionPage
{
    Q_OBJECT
public:
    explicit SchedulePage(QWidget *parent = nullptr);
    ~SchedulePage() override;

    [[nodiscard]] ScheduleController *controller() const { return m_controller; }
    [[nodiscard]] MonthGrid *monthGrid() const;
    [[nodiscard]] TimeGrid *timeGrid() const;
    [[nodiscard]] StyledLabel *rangeLabel() const { return m_rangeLabel; }
    [[nodiscard]] FormDropdown *typeSelector() const { return m_typeSelector; }
    [[nodiscard]] SegmentedTabs *viewSelector() const { return m_viewSelector; }
    [[nodiscard]] CorvanaButton *subscribeButton() const { return m_subscribe; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] QWidget *toolbar() const { return m_toolbar; }
    [[nodiscard]] QWidget *actionNotice() const { return m_actionNotice; }
    [[nodiscard]] QWidget *truncatedNotice() const { return m_truncatedNotice; }
    [[nodiscard]] QWidget *centredBusy() const { return m_centredBusy; }
    [[nodiscard]] QWidget *thinBar() const { return m_thinBar; }
    [[nodiscard]] QWidget *errorView() const { return m_errorView; }
    [[nodiscard]] QWidget *contentView() const;

    void refreshOnShow() override;
    void reload(bool forced) override;

    // The page's flows (also what its buttons and grids run).
    QCoro::Task<> createEventFlow(DateTime initialStart, bool exactStart = false);
    QCoro::Task<> editEventFlow(ScheduleEvent event);
    QCoro::Task<> scheduleSalesAction(SalesAction action);
    QCoro::Task<std::optional<QString>> saveNewEvent(EventSavePayload payload);
    QCoro::Task<std::optional<QString>> saveEventChanges(QString id, EventSavePayload payload);

private:
    void buildToolbar(QVBoxLayout *layout);
    void apply();
    void ensureView();
    [[nodiscard]] CalendarCallbacks callbacks();

    ScheduleController *m_controller = nullptr;
    QWidget *m_toolbar = nullptr;
    StyledLabel *m_rangeLabel = nullptr;
    FormDropdown *m_typeSelector = nullptr;
    SegmentedTabs *m_viewSelector = nullptr;
    CorvanaButton *m_subscribe = nullptr;
    CorvanaButton *m_create = nullptr;
    QWidget *m_actionNotice = nullptr;
    QWidget *m_truncatedNotice = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_centredBusy = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_dataView = nullptr;
    QWidget *m_thinBar = nullptr;
    QVBoxLayout *m_dataLayout = nullptr;
    QPointer<MonthGrid> m_month;
    QPointer<TimeGrid> m_time;
    QWidget *m_monthScroll = nullptr;
};

// The modal asking what to do with an action; none when dismissed.
QCoro::Task<std::optional<ActionDialogChoice>> showSalesActionDialog(QWidget *context, SalesAction action);
// "Agent 行动 · 截止 3/17 09:00\n\n将该行动排入日程后自动标记完成。"
[[nodiscard]] QString salesActionDialogText(const SalesAction &action);

} // namespace corvana
