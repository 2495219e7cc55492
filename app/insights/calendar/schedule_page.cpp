/*
 * Draws the calendar page and runs its dialogs, with ScheduleController holding the range, events
 * and actions. Toolbar and grid callbacks call the controller; its changed() signal leads back to
 * apply(), which redraws labels, notices and the current stack page from controller state.
 * Creating, editing and scheduling an action are coroutines that the click handlers start and let
 * run. Because the page can be destroyed while one is suspended, each flow holds a QPointer to it
 * and tests that before touching the page again. Loads that depend on the current space go through
 * whenSpaceApplied.
 */
#include "app/insights/calendar/schedule_page.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/deals/sales_action_repository.h"
#include "app/data/sync/sync_runner.h"
#include "app/insights/calendar/calendar_grids.h"
#include "app/insights/calendar/calendar_subscription_dialog.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

const QString scheduleTag = QStringLiteral("Schedule");

// A 2-unit accent strip while a reload runs over the shown data.
class ScheduleThinBar : public QWidget
{
public:
    explicit ScheduleThinBar(QWidget *parent) : QWidget(parent) { setFixedHeight(2); }

protected:
    // The accent is looked up at paint time, so a repaint after a palette change picks up the new
    // colour.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppPalette::of(this).accent);
    }
};

// A notice line in the agent-action colour, above the view.
QWidget *noticeRow(QWidget *parent, Glyph glyph, const QString &text, CorvanaButton *button)
{
    // `button` may be null, which leaves a text-only line. A button that is passed in becomes a
    // child of the row through the layout, so hiding the row hides it too. The closing stretch
    // keeps the content to the left.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(IconButton::mark(glyph, 16, &AppPalette::warning, row));
    layout->addWidget(
        new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, 500, agentActionColor(p)); }, row));
    if (button)
        layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

// Starts with its own separator so callers can append it straight to other text, and is empty when
// the action has no due time. A due time of 5 June 14:30 local gives " · 截止 6/5 14:30".
QString actionDueText(const SalesAction &action)
{
    if (!action.dueAt)
        return {};
    const DateTime due = action.dueAt->toLocal();
    // The first two arg() calls use up %1 and %2; the last one fills %3 and %4 together from two
    // strings.
    return QStringLiteral(" · 截止 %1/%2 %3:%4")
        .arg(due.month())
        .arg(due.day())
        .arg(twoDigits(due.hour()), twoDigits(due.minute()));
}

} // namespace

// Handed to the event editor as its client lookup. The repository pointer is a local, so the
// coroutine frame keeps the repository alive until the answer arrives.
QCoro::Task<std::optional<Client>> loadEventClient(QString id)
{
    std::shared_ptr<ClientRepository> repo = clientRepository();
    auto reading = repo->getById(std::move(id));
    std::optional<Client> client = co_await reading;
    co_return client;
}

// The event editor's client search: the first 20 matches and no further pages. A failed page is
// turned into an exception that reaches the caller at its co_await, so an empty vector means
// nothing matched rather than an error.
QCoro::Task<std::vector<Client>> searchClientsForEvent(std::optional<QString> text)
{
    std::shared_ptr<ClientRepository> repo = clientRepository();
    ClientQuery query;
    query.offset = 0;
    query.limit = 20;
    query.search = std::move(text);
    auto listing = repo->list(std::move(query));
    ClientPage page = co_await listing;
    if (page.failed)
        throw std::runtime_error("客户搜索失败");
    std::vector<Client> items = std::move(page.items);
    co_return items;
}

QString salesActionDialogText(const SalesAction &action)
{
    return QStringLiteral("Agent 行动") + actionDueText(action) + QStringLiteral("\n\n将该行动排入日程后自动标记完成。");
}

// Resolves to the button pressed, or to nullopt when the dialog is closed without a choice. The
// choice travels through shared state instead of the route's answer, whose value is ignored here.
QCoro::Task<std::optional<ActionDialogChoice>> showSalesActionDialog(QWidget *context, SalesAction action)
{
    auto choice = std::make_shared<std::optional<ActionDialogChoice>>();
    // The buttons have to exist before the dialog is presented, but they need the route that
    // presenting returns. This shared slot is empty while they are built and filled right
    // afterwards; its QPointer turns null if the route is deleted.
    auto slot = std::make_shared<QPointer<DialogRoute>>();
    const auto finish = [choice, slot](ActionDialogChoice c) {
        *choice = c;
        // A second click, or a close after a click, must not finish the route twice.
        if (*slot && !(*slot)->isFinished())
            (*slot)->finish(1);
    };
    DialogFrame::Options frame;
    frame.title = action.title;
    frame.content = DialogFrame::bodyText(salesActionDialogText(action));
    frame.content->setObjectName(QStringLiteral("salesActionDialogText"));
    frame.actions = {new CorvanaButton(QStringLiteral("打开行动中心"), [finish] { finish(ActionDialogChoice::open); },
                                       CorvanaButtonVariant::ghost),
                     new CorvanaButton(QStringLiteral("排入日程"), [finish] { finish(ActionDialogChoice::convert); })};
    // Closing leaves `choice` unset, which is what callers read as a cancel.
    frame.onClose = [slot] {
        if (*slot && !(*slot)->isFinished())
            (*slot)->finish(0);
    };
    DialogRoute *route = presentDialogFrame(context, std::move(frame));
    *slot = route;
    auto answering = route->answer();
    co_await answering;
    std::optional<ActionDialogChoice> out = *choice;
    co_return out;
}

// Order matters here: buildToolbar() reads the controller's view mode, and apply() writes to the
// toolbar, notices and stack, so the controller comes first and the first apply() after the
// widgets.
SchedulePage::SchedulePage(QWidget *parent) : SectionPage(parent)
{
    setObjectName(QStringLiteral("schedulePage"));
    m_controller = new ScheduleController(createScheduleEventRepository(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    buildToolbar(layout);
    layout->addSpacing(16);

    // The lambda is called on the spot, so `retry` is the button itself. It starts as a child of
    // the page and moves into the notice row when noticeRow() adds it to the layout.
    auto *retry = [this] {
        return new CorvanaButton(QStringLiteral("重试"), [this] {
            // The task is dropped on purpose: a QCoro task starts running when called and goes on
            // after its Task object is destroyed. The result shows up through changed(), not
            // through this handle.
            auto loading = m_controller->loadScheduleWithActionLayer();
            Q_UNUSED(loading);
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, this);
    }();
    m_actionNotice = noticeRow(this, Glyph::warning, QStringLiteral("行动数据加载失败，展示的可能是旧数据"), retry);
    m_actionNotice->setObjectName(QStringLiteral("scheduleActionNotice"));
    m_truncatedNotice = noticeRow(this, Glyph::infoOutline, QStringLiteral("当前范围日程较多，仅显示前面的日程"), nullptr);
    m_truncatedNotice->setObjectName(QStringLiteral("scheduleTruncatedNotice"));
    layout->addWidget(m_actionNotice);
    layout->addWidget(m_truncatedNotice);

    // Exactly one of three pages shows at a time: busy ring, error with retry, or data. The choice
    // is made in apply().
    m_stack = new QStackedWidget(this);
    m_centredBusy = new QWidget(m_stack);
    auto *busyLayout = new QVBoxLayout(m_centredBusy);
    busyLayout->addWidget(new BusyRing(28, m_centredBusy), 0, Qt::AlignCenter);
    m_errorView = new QWidget(m_stack);
    auto *errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->addStretch(1);
    errorLayout->addWidget(new StyledLabel(QStringLiteral("加载失败，请稍后重试"),
                                           [](const AppPalette &p) { return AppTextStyles::body(p); }, m_errorView),
                           0, Qt::AlignHCenter);
    errorLayout->addWidget(new CorvanaButton(QStringLiteral("重试"), [this] {
        auto loading = m_controller->loadScheduleWithActionLayer();
        Q_UNUSED(loading);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, m_errorView), 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_dataView = new QWidget(m_stack);
    m_dataLayout = new QVBoxLayout(m_dataView);
    m_dataLayout->setContentsMargins(0, 0, 0, 0);
    m_dataLayout->setSpacing(0);
    // The bar sits above whichever grid ensureView() adds later, since grids are appended to the
    // same layout.
    m_thinBar = new ScheduleThinBar(m_dataView);
    m_dataLayout->addWidget(m_thinBar);
    m_stack->addWidget(m_centredBusy);
    m_stack->addWidget(m_errorView);
    m_stack->addWidget(m_dataView);
    layout->addWidget(m_stack, 1);

    connect(m_controller, &ScheduleController::changed, this, &SchedulePage::apply);
    // Fills the labels and chooses a stack page now, without waiting for the first signal.
    apply();
    // Built before the entered space is in place: the events' source (cloud
    // or this device) and the tenant are known once it is.
    whenSpaceApplied(this, [this] { m_controller->switchRepository(); });
    // The action layer reads the local sales actions, which a sync pull
    // changes under the open range.
    connect(&SyncRunNotifier::instance(), &SyncRunNotifier::changesPulled, this, [this] {
        // A pull can be reported while a space change is still under way, so the reload waits for
        // the space here as well.
        whenSpaceApplied(this, [this] {
            auto loading = m_controller->loadScheduleWithActionLayer();
            Q_UNUSED(loading);
        });
    });
}

// The controller is a child object and outlives this body, going only with the base class. Cutting
// its signals first keeps a late changed() from calling apply() on a page whose own members are
// already gone. The time grid gets its dispose() before deletion, as in ensureView().
SchedulePage::~SchedulePage()
{
    disconnect(m_controller, nullptr, this, nullptr);
    if (m_time)
        m_time->dispose();
}

// Builds the controls once and wires them to the controller. Range text, selected tab, filter
// value and the subscribe button's visibility are left to apply(), so a change made elsewhere
// shows here too.
void SchedulePage::buildToolbar(QVBoxLayout *layout)
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("scheduleToolbar"));
    auto *flow = new ChipFlowLayout(m_toolbar, 8);
    flow->addWidget(new StyledLabel(QStringLiteral("日程"),
                                    [](const AppPalette &p) { return textStyle(20, 700, p.textPrimary); }, m_toolbar));
    flow->addWidget(new CorvanaButton(QStringLiteral("今天"), [this] { m_controller->goToToday(); },
                                      CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_toolbar));
    auto *prev = new IconButton(Glyph::chevronLeft, 18, &AppPalette::textSecondary, m_toolbar);
    prev->setToolTip(QStringLiteral("上一页"));
    prev->setAction([this] { m_controller->shift(-1); });
    flow->addWidget(prev);
    auto *next = new IconButton(Glyph::chevronRight, 18, &AppPalette::textSecondary, m_toolbar);
    next->setToolTip(QStringLiteral("下一页"));
    next->setAction([this] { m_controller->shift(1); });
    flow->addWidget(next);
    m_rangeLabel = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); },
                                   m_toolbar);
    flow->addWidget(m_rangeLabel);

    FormDropdown::Options types;
    // An invalid QVariant stands for "no filter". labelOf, onChanged and apply() all rely on that,
    // so the entry must stay invalid rather than become some number.
    types.items = {QVariant()};
    for (ScheduleEventType t : {ScheduleEventType::visit, ScheduleEventType::call, ScheduleEventType::report,
                                ScheduleEventType::training, ScheduleEventType::meeting})
        types.items.append(int(t));
    types.value = QVariant();
    types.labelOf = [](const QVariant &v) {
        return v.isValid() ? scheduleEventTypeLabel(ScheduleEventType(v.toInt())) : QStringLiteral("全部类型");
    };
    types.placeholder = QStringLiteral("全部类型");
    types.onChanged = [this](const QVariant &v) {
        m_controller->setTypeFilter(v.isValid() ? std::optional<ScheduleEventType>(ScheduleEventType(v.toInt()))
                                                : std::nullopt);
    };
    m_typeSelector = new FormDropdown(types, m_toolbar);
    m_typeSelector->setMinimumWidth(130);
    flow->addWidget(m_typeSelector);

    // The tab index is cast straight to ScheduleViewMode, and apply() casts the mode back to an
    // index. The order of these labels therefore has to match the enum's values.
    m_viewSelector = new SegmentedTabs({QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月")},
                                       int(m_controller->viewMode()),
                                       [this](int index) { m_controller->setViewMode(ScheduleViewMode(index)); },
                                       std::nullopt, CorvanaTabVariant::pill, m_toolbar);
    flow->addWidget(m_viewSelector);
    // Shown by apply(): the page is built before the space's data mode is known.
    m_subscribe = new CorvanaButton(QStringLiteral("订阅行动到系统日历"), [this] {
        auto showing = showCalendarSubscriptionDialog(this);
        Q_UNUSED(showing);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_toolbar);
    m_subscribe->setIcon(glyphIcon(Glyph::calendar));
    flow->addWidget(m_subscribe);
    m_create = new CorvanaButton(QStringLiteral("创建日程"), [this] {
        // Only the focused day is meant here, hence exactStart is false; a click on an hour in the
        // grid passes true.
        auto creating = createEventFlow(m_controller->focusedDate(), false);
        Q_UNUSED(creating);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, m_toolbar);
    m_create->setIcon(glyphIcon(Glyph::add));
    flow->addWidget(m_create);
    layout->addWidget(m_toolbar);
}

// Each new grid gets a fresh set. The handlers capture the page by raw pointer, which holds
// because the grids live inside the page's widget tree.
CalendarCallbacks SchedulePage::callbacks()
{
    CalendarCallbacks c;
    c.dayClicked = [this](const DateTime &day) { m_controller->openDay(day); };
    c.eventClicked = [this](const ScheduleEvent &event) {
        auto editing = editEventFlow(event);
        Q_UNUSED(editing);
    };
    // The clicked cell becomes a local start on the full hour: 2 May with hour 14 opens the editor
    // at 2 May 14:00.
    c.hourClicked = [this](const QDate &date, int hour) {
        auto creating = createEventFlow(DateTime::local(date.year(), date.month(), date.day(), hour), true);
        Q_UNUSED(creating);
    };
    c.actionClicked = [this](const SalesAction &action) {
        auto scheduling = scheduleSalesAction(action);
        Q_UNUSED(scheduling);
    };
    return c;
}

QWidget *SchedulePage::contentView() const
{
    return m_stack->currentWidget();
}

// Makes the grid in the data view fit the view mode. After it runs, exactly one of m_month and
// m_time is set. Day and week share the TimeGrid, so switching between those two keeps the widget;
// only crossing to or from month rebuilds.
void SchedulePage::ensureView()
{
    const bool month = m_controller->viewMode() == ScheduleViewMode::month;
    if (month && !m_month) {
        if (m_time) {
            m_time->dispose();
            // Deletion waits for the event loop, so a handler still running inside the old grid
            // can return first. The pointer is cleared at once, so apply() no longer feeds data to
            // it.
            m_time->deleteLater();
            m_time = nullptr;
        }
        auto *scroll = new QScrollArea(m_dataView);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        m_month = new MonthGrid(callbacks(), scroll);
        scroll->setWidget(m_month);
        m_monthScroll = scroll;
        m_dataLayout->addWidget(scroll, 1);
        ThemeProvider::restyleTree(scroll);
    } else if (!month && !m_time) {
        // The scroll area owns the month grid, so deleting it takes the grid along, and both
        // pointers must be cleared together.
        if (m_monthScroll) {
            m_monthScroll->deleteLater();
            m_monthScroll = nullptr;
            m_month = nullptr;
        }
        m_time = new TimeGrid(callbacks(), m_dataView);
        m_dataLayout->addWidget(m_time, 1);
        ThemeProvider::restyleTree(m_time);
    }
}

// The single place where controller state becomes visible, safe to repeat because it derives
// everything from the current state. Toolbar and notices are updated before the early returns, so
// they stay right on the busy and error pages too.
void SchedulePage::apply()
{
    const ScheduleController &c = *m_controller;
    m_rangeLabel->setText(scheduleRangeLabel(c.viewMode(), c.focusedDate()));
    m_subscribe->setVisible(!isLocalDataMode());
    m_viewSelector->setSelectedIndex(int(c.viewMode()));
    m_typeSelector->setValue(c.typeFilter() ? QVariant(int(*c.typeFilter())) : QVariant());
    // Both notices stay hidden while a load runs and return afterwards only if their flag is set.
    m_actionNotice->setVisible(!c.loading() && c.actionLayerFailed());
    m_truncatedNotice->setVisible(!c.loading() && c.truncated());
    // The full-page ring is for the time before any load has finished. Later loads keep the old
    // data on screen and show only the thin bar.
    if (c.loading() && !c.loadedOnce()) {
        m_stack->setCurrentWidget(m_centredBusy);
        return;
    }
    // An error takes the place of the grid even when older events are still held.
    if (c.errorText()) {
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    m_thinBar->setVisible(c.loading());
    ensureView();
    if (m_month)
        m_month->setData(c);
    if (m_time)
        m_time->setData(c);
    // Switched last, so the grid already has the new data when it comes into view.
    m_stack->setCurrentWidget(m_dataView);
}

// Takes a fresh repository each time the page is shown but keeps the present data on screen, as
// `clear` stays false.
void SchedulePage::refreshOnShow()
{
    whenSpaceApplied(this, [this] { m_controller->switchRepository(); });
}

// `forced` is passed on as `clear`: true also drops the data now shown, false keeps it.
void SchedulePage::reload(bool forced)
{
    whenSpaceApplied(this, [this, forced] { m_controller->switchRepository(forced); });
}

// The result is the error text, so nullopt means success. The repository's message arrives through
// the callback into `kept`, which is shared because the callback may be held apart from this
// frame.
QCoro::Task<std::optional<QString>> SchedulePage::saveNewEvent(EventSavePayload payload)
{
    auto kept = std::make_shared<std::optional<QString>>();
    QPointer<ScheduleController> controller(m_controller);
    if (!payload.event)
        co_return QStringLiteral("创建失败，请重试");
    auto creating = m_controller->createEvent(*payload.event, [kept](const QString &text) { *kept = text; });
    const bool ok = co_await creating;
    if (ok)
        co_return std::nullopt;
    // A message from the repository wins; the general text covers a failure that reported none.
    std::optional<QString> out = kept->value_or(QStringLiteral("创建失败，请重试"));
    co_return out;
}

// Same contract as saveNewEvent(): nullopt on success, otherwise the text to show. Only the
// changed fields are sent, and a payload without changes goes out as an empty object.
QCoro::Task<std::optional<QString>> SchedulePage::saveEventChanges(QString id, EventSavePayload payload)
{
    auto kept = std::make_shared<std::optional<QString>>();
    Json changes = payload.changes.value_or(Json::object());
    auto updating = m_controller->updateEvent(id, changes, [kept](const QString &text) { *kept = text; });
    const bool ok = co_await updating;
    if (ok)
        co_return std::nullopt;
    std::optional<QString> out = kept->value_or(QStringLiteral("更新失败，请重试"));
    co_return out;
}

// Opens the editor and reports a saved event. The write itself runs through the `save` callback,
// so only the toast is left once the editor answers.
QCoro::Task<> SchedulePage::createEventFlow(DateTime initialStart, bool exactStart)
{
    QPointer<SchedulePage> self(this);
    EventEditorOptions options;
    options.initialStart = initialStart;
    options.exactStart = exactStart;
    // The editor holds this callback and may call it when the page is gone; it then gets a task
    // that yields the failure text. The outer lambda is no coroutine. The inner one is, so it
    // captures nothing and takes the payload as a parameter: parameters are kept in the coroutine
    // frame, while captures would die with the temporary lambda.
    SaveEventPayload save = [self](EventSavePayload payload) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            return [](EventSavePayload) -> QCoro::Task<std::optional<QString>> {
                co_return QStringLiteral("创建失败，请重试");
            }(std::move(payload));
        return self->saveNewEvent(std::move(payload));
    };
    auto showing = showEventEditor(this, loadEventClient, searchClientsForEvent, std::move(save), std::move(options));
    const std::optional<EventEditorResult> result = co_await showing;
    if (!self || !result || result->kind != EventEditorResult::Kind::saved)
        co_return;
    showSuccessToast(this, QStringLiteral("日程已创建"));
}

// One flow for both editing and deleting, chosen by the editor's result. A recurring event needs a
// confirmation first, since either change applies to the whole series.
QCoro::Task<> SchedulePage::editEventFlow(ScheduleEvent event)
{
    QPointer<SchedulePage> self(this);
    const bool recurring = event.isRecurring();
    if (recurring) {
        const QString message =
            event.isInstance()
                ? QStringLiteral("这是重复日程的单次实例，编辑或删除都会应用到整个系列。只改标题、客户等内容不影响时间；如果改了时间，系列会从这一次的时刻重新排布，更早的实例将不再显示。继续？")
                : QStringLiteral("这是重复日程的第一个实例，编辑或删除都会应用到整个系列（改时间会带动后续所有实例一起变化）。继续？");
        auto asking = showConfirmDialog(this, message, QStringLiteral("重复日程"));
        const bool confirmed = co_await asking;
        if (!self || !confirmed)
            co_return;
    }
    // An instance is replaced by its series master before the editor opens. editedId comes from
    // the replacement, so saving and deleting both address the series and not the clicked
    // occurrence.
    const ScheduleEvent edited = event.isInstance() ? event.seriesMaster() : event;
    const QString editedId = edited.id;
    EventEditorOptions options;
    options.event = edited;
    options.recurring = recurring;
    SaveEventPayload save = [self, editedId](EventSavePayload payload) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            return [](EventSavePayload) -> QCoro::Task<std::optional<QString>> {
                co_return QStringLiteral("更新失败，请重试");
            }(std::move(payload));
        return self->saveEventChanges(editedId, std::move(payload));
    };
    auto showing = showEventEditor(this, loadEventClient, searchClientsForEvent, std::move(save), std::move(options));
    const std::optional<EventEditorResult> result = co_await showing;
    if (!self || !result)
        co_return;
    // Saving was already done by the callback. Any other kind of result falls through to the
    // delete below.
    if (result->kind == EventEditorResult::Kind::saved) {
        showSuccessToast(this, QStringLiteral("日程已更新"));
        co_return;
    }
    auto deleting = m_controller->deleteEvent(editedId);
    const bool deleted = co_await deleting;
    if (!self)
        co_return;
    if (deleted)
        showSuccessToast(this, recurring ? QStringLiteral("重复日程系列已删除") : QStringLiteral("日程已删除"));
    else
        showErrorToast(this, QStringLiteral("删除失败，请重试"));
}

// Puts an action into the calendar in a fixed order: look for an existing event, create one if
// there is none, complete the action, reload. Completion comes after the event is known to exist,
// so a failed check or create leaves the action open to be tried again.
QCoro::Task<> SchedulePage::scheduleSalesAction(SalesAction action)
{
    QPointer<SchedulePage> self(this);
    auto asking = showSalesActionDialog(this, action);
    const std::optional<ActionDialogChoice> choice = co_await asking;
    if (!self || !choice)
        co_return;
    if (*choice == ActionDialogChoice::open) {
        QVariantMap args;
        args.insert(QStringLiteral("actionCenter"), true);
        auto pushing = AppRouter::pushNamed(QStringLiteral("/agent-workspace"), args);
        // Opening the action center ends the flow; neither the calendar nor the action is changed.
        co_await pushing;
        co_return;
    }
    const ScheduleEvent candidate = actionToScheduleEvent(action, DateTime::now());
    std::shared_ptr<ScheduleEventRepository> repo = createScheduleEventRepository();
    std::optional<ScheduleEvent> duplicate;
    bool failed = false;
    try {
        // Looks five minutes beyond both ends of the candidate: for 10:00 to 10:30 it lists 9:55
        // to 10:35.
        auto listing = repo->listEvents(candidate.startTime.addSeconds(-300), candidate.endTime.addSeconds(300));
        const ScheduleEventList around = co_await listing;
        duplicate = findDuplicateEvent(around.events, candidate);
    } catch (...) {
        // A failed lookup must not pass for "no duplicate", or the create below could add the
        // event a second time.
        failed = true;
        Logger::error(QStringLiteral("排入日程查重失败"), scheduleTag, describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (failed) {
        showErrorToast(this, QStringLiteral("排入失败，请重试"));
        co_return;
    }
    // With a duplicate the create is skipped but the action is still completed. If an earlier try
    // created the event and then failed to complete the action, a new try can find that event and
    // finish the rest.
    if (!duplicate) {
        auto creating = repo->createEvent(candidate);
        const std::optional<ScheduleEvent> created = co_await creating;
        if (!self)
            co_return;
        if (!created) {
            showErrorToast(this, QStringLiteral("排入失败，请重试"));
            co_return;
        }
    }
    std::shared_ptr<SalesActionRepository> actions = salesActionRepository();
    std::optional<SalesAction> done;
    try {
        auto completing = actions->complete(action.id);
        done = co_await completing;
    } catch (...) {
        // An exception is treated like an empty answer: the event stays, and the toast below tells
        // the user that completing did not work.
        done.reset();
    }
    if (!self)
        co_return;
    // The event was written through this flow's own repository, not the controller, so the page
    // needs a reload to show it. It runs even when completing failed, because the event may be new
    // all the same.
    auto reloading = m_controller->loadScheduleWithActionLayer();
    co_await reloading;
    if (!self)
        co_return;
    // The opening words depend on whether an event was found, the ending on whether the action was
    // completed. Found and completed reads "已有对应日程，已标记完成"; created while the action is still a
    // draft gives a warning instead of an error.
    const QString base = duplicate ? QStringLiteral("已有对应日程") : QStringLiteral("已排入日程");
    if (done)
        showSuccessToast(this, base + (duplicate ? QStringLiteral("，已标记完成") : QStringLiteral("并标记完成")));
    else if (action.status == QLatin1String("draft"))
        showWarningToast(this, base + QStringLiteral("；该行动仍在待确认，确认后可标记完成"));
    else
        showErrorToast(this, base + QStringLiteral("，但标记完成失败，请稍后重试"));
}

// Null while the day or week view is built. The pointer goes stale when the view mode changes, so
// callers should ask again rather than keep it.
MonthGrid *SchedulePage::monthGrid() const
{
    return m_month;
}

// Null while the month view is built, with the same limit on keeping the pointer.
TimeGrid *SchedulePage::timeGrid() const
{
    return m_time;
}

} // namespace corvana

#include "moc_schedule_page.cpp"
