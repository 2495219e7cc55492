#include "app/agent/automations/automation_tab.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kTabTag = QStringLiteral("AutomationTab");
const QString kTabRunFailed = QStringLiteral("执行失败，请稍后重试");

QString tabName(const Json &record)
{
    return json::stringAt(record, "name").value_or(QString());
}

AutomationListRules tabRules()
{
    AutomationListRules rules;
    rules.logTag = kTabTag;
    rules.loadFailed = QStringLiteral("加载失败");
    rules.loadLog = QStringLiteral("Failed to load automations");
    rules.syncLog = QStringLiteral("同步自动化任务列表失败");
    rules.switchLog = QStringLiteral("Failed to toggle automation");
    rules.deleteRefused = QStringLiteral("删除失败，请稍后重试");
    rules.runFailed = kTabRunFailed;
    rules.switchedType = CorvanaToastType::info;
    rules.guardsEveryAction = false;
    rules.reloadAfterCreate = false;
    return rules;
}

QCoro::Task<bool> tabConfirmDelete(QWidget *context, Json automation)
{
    auto asking = confirmActionDialog(context, QStringLiteral("删除自动任务"),
                                      QStringLiteral("确定要删除\"") + tabName(automation) + QStringLiteral("\"吗？"),
                                      QStringLiteral("删除"));
    co_return co_await asking;
}

} // namespace

AutomationTab::AutomationTab(QWidget *parent)
    : AutomationListScreen(tabRules(), parent)
{
    prompts.confirmDelete = tabConfirmDelete;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    QPointer<AutomationTab> self(this);
    // The create row and the quick-add line stay in every state; with local
    // data they are shown disabled beside the refusal, since whatever they made
    // would run in the backend without the tab being able to list it.
    auto *top = new QHBoxLayout;
    top->addStretch();
    m_create = new CorvanaButton(QStringLiteral("创建"), [self] {
        if (!self)
            return;
        auto creating = self->createCustom();
        Q_UNUSED(creating);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small, this);
    m_create->setIcon(glyphIcon(Glyph::add));
    m_create->setObjectName(QStringLiteral("automationTabCreate"));
    top->addWidget(m_create);
    column->addLayout(top);
    auto *quickScroll = new QScrollArea(this);
    quickScroll->setFrameShape(QFrame::NoFrame);
    quickScroll->setWidgetResizable(true);
    quickScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    quickScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_quickAdd = new AutomationQuickAdd([self](QString key) {
        if (!self)
            return;
        auto creating = self->createFromPreset(key);
        Q_UNUSED(creating);
    }, true);
    quickScroll->setWidget(m_quickAdd);
    quickScroll->setFixedHeight(m_quickAdd->sizeHint().height() + 4);
    column->addWidget(quickScroll);
    m_area = new QVBoxLayout;
    m_area->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_area, 1);
    redraw();
}

void AutomationTab::report(CorvanaToastType type, const QString &title, const QString &)
{
    switch (type) {
    case CorvanaToastType::success:
        showSuccessToast(this, title);
        break;
    case CorvanaToastType::error:
        showErrorToast(this, title);
        break;
    case CorvanaToastType::warning:
        showWarningToast(this, title);
        break;
    case CorvanaToastType::info:
        showInfoToast(this, title);
        break;
    }
}

// The cards show no busy or running state: only a changed record redraws.
void AutomationTab::redrawEntry(const QString &, bool recordChanged)
{
    if (recordChanged)
        redraw();
}

QCoro::Task<> AutomationTab::toggle(QString id, bool enabled)
{
    return switchTo(std::move(id), enabled);
}

QCoro::Task<> AutomationTab::runStep(QString id)
{
    QPointer<AutomationTab> self(this);
    const int index = indexOf(id);
    const QString name = index >= 0 ? tabName(automations().at(index)) : QString();
    auto running = AutomationApi::runAutomationNow(id);
    const std::optional<Json> answer = co_await running;
    if (!self)
        co_return;
    if (answer)
        report(CorvanaToastType::info, QStringLiteral("正在执行: ") + name);
    else
        report(CorvanaToastType::error, kTabRunFailed);
}

QCoro::Task<> AutomationTab::history(QString id)
{
    if (id.isEmpty())
        co_return;
    QPointer<AutomationTab> self(this);
    const int index = indexOf(id);
    const QString name = index >= 0 ? tabName(automations().at(index)) : QString();
    std::optional<QList<Json>> runs;
    try {
        auto listing = AutomationApi::listAutomationRuns(id);
        runs = co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("Failed to load automation runs"), kTabTag, describeException(std::current_exception()));
        if (self)
            showErrorToastFor(this, QStringLiteral("加载执行记录失败"));
        co_return;
    }
    if (!self)
        co_return;
    AutomationRunsLoader loader = [id]() { return AutomationApi::listAutomationRuns(id); };
    auto showing = prompts.history(this, QStringLiteral("执行记录: ") + name, runs, loader);
    Q_UNUSED(showing);
}

QCoro::Task<> AutomationTab::createCustom()
{
    QPointer<AutomationTab> self(this);
    auto asking = prompts.create(this);
    const std::optional<Json> values = co_await asking;
    if (!values || !self)
        co_return;
    const auto runAtText = json::stringAt(*values, "run_at");
    const std::optional<DateTime> moment = runAtText ? tryParseDateTime(*runAtText) : std::nullopt;
    co_await createWith(json::stringAt(*values, "name").value_or(QString()),
                        json::stringAt(*values, "prompt").value_or(QString()),
                        json::stringAt(*values, "schedule_type").value_or(QString()),
                        json::stringAt(*values, "cron_expression"), moment);
}

void AutomationTab::redraw()
{
    clearArea(m_area);
    const bool usable = !isLocalRefusal();
    m_create->setEnabled(usable);
    for (CorvanaButton *button : m_quickAdd->buttons())
        button->setEnabled(usable);
    QPointer<AutomationTab> self(this);
    if (isLoading()) {
        m_area->addWidget(centredBusyView(this));
        return;
    }
    if (const std::optional<QString> &error = errorText()) {
        auto *state = isLocalRefusal()
            ? new EmptyState(glyphIcon(Glyph::cloudOff), *error, {}, {}, {}, this)
            : new EmptyState(glyphIcon(Glyph::cloudOff), *error, {}, QStringLiteral("重试"), [self] {
                  if (!self)
                      return;
                  auto loading = self->load();
                  Q_UNUSED(loading);
              }, this);
        state->setObjectName(QStringLiteral("automationErrorState"));
        m_area->addWidget(state);
        return;
    }
    if (automations().isEmpty()) {
        auto *empty = new EmptyState(glyphIcon(Glyph::clock), QStringLiteral("暂无自动任务"), {}, {}, {}, this);
        empty->setObjectName(QStringLiteral("automationEmptyState"));
        m_area->addWidget(empty);
        return;
    }
    auto *scroll = verticalScrollArea(this);
    auto *holder = new QWidget;
    auto *list = new QVBoxLayout(holder);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    for (const Json &record : automations()) {
        const QString id = automationId(record);
        AutomationCard::Inputs inputs;
        inputs.automation = record;
        inputs.onToggle = [self, id](bool on) {
            if (!self)
                return;
            auto switching = self->toggle(id, on);
            Q_UNUSED(switching);
        };
        inputs.onRunNow = entryAction(&AutomationTab::runNow, id);
        inputs.onHistory = entryAction(&AutomationTab::history, id);
        inputs.onDelete = entryAction(&AutomationTab::remove, id);
        inputs.onEdit = entryAction(&AutomationTab::edit, id);
        auto *card = new AutomationCard(std::move(inputs));
        card->setObjectName(QStringLiteral("automationCard_") + id);
        list->addWidget(card);
    }
    list->addStretch();
    scroll->setWidget(holder);
    m_area->addWidget(scroll);
}

} // namespace corvana

#include "moc_automation_tab.cpp"
