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

QString tabName(const Json &record)
{
    return json::stringAt(record, "name").value_or(QString());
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
    : QWidget(parent)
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
    connect(&automationsChanged(), &RevisionNotifier::changed, this, [self] {
        if (!self || self->m_ownBump)
            return;
        auto syncing = self->sync();
        Q_UNUSED(syncing);
    });
    redraw();
}

void AutomationTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    auto loading = load();
    Q_UNUSED(loading);
}

void AutomationTab::bumpOwn()
{
    m_ownBump = true;
    automationsChanged().bump();
    m_ownBump = false;
}

int AutomationTab::indexOf(const QString &id) const
{
    return automationIndex(m_automations, id);
}

QCoro::Task<> AutomationTab::load()
{
    QPointer<AutomationTab> self(this);
    if (isLocalDataMode()) {
        m_loading = false;
        m_localRefusal = true;
        m_error = QStringLiteral("自动化为云端功能（定时调度在服务端执行），本地数据模式下不可用");
        redraw();
        co_return;
    }
    m_loading = true;
    m_localRefusal = false;
    m_error.reset();
    redraw();
    try {
        auto listing = AutomationApi::listAutomations();
        std::optional<QList<Json>> list = co_await listing;
        if (!self)
            co_return;
        if (list) {
            showList(std::move(*list));
            co_return;
        }
        m_loading = false;
        m_error = QStringLiteral("加载失败");
    } catch (...) {
        Logger::error(QStringLiteral("Failed to load automations"), kTabTag, describeException(std::current_exception()));
        if (!self)
            co_return;
        m_loading = false;
        m_error = QStringLiteral("加载失败");
    }
    redraw();
}

QCoro::Task<> AutomationTab::sync()
{
    if (isLocalDataMode())
        co_return;
    QPointer<AutomationTab> self(this);
    try {
        auto listing = AutomationApi::listAutomations();
        std::optional<QList<Json>> list = co_await listing;
        if (!self || !list)
            co_return;
        showList(std::move(*list));
    } catch (...) {
        Logger::error(QStringLiteral("同步自动化任务列表失败"), kTabTag, describeException(std::current_exception()));
    }
}

void AutomationTab::showList(QList<Json> automations)
{
    m_automations = std::move(automations);
    m_loading = false;
    m_error.reset();
    m_localRefusal = false;
    redraw();
}

QCoro::Task<> AutomationTab::edit(QString id)
{
    const int index = indexOf(id);
    if (id.isEmpty() || index < 0)
        co_return;
    QPointer<AutomationTab> self(this);
    auto editing = prompts.edit(this, m_automations.at(index));
    const std::optional<Json> updated = co_await editing;
    if (!self || !updated)
        co_return;
    const int again = indexOf(id);
    if (again >= 0)
        m_automations[again] = *updated;
    redraw();
    bumpOwn();
    showSuccessToast(this, QStringLiteral("已保存"));
}

QCoro::Task<> AutomationTab::toggle(QString id, bool enabled)
{
    if (id.isEmpty())
        co_return;
    QPointer<AutomationTab> self(this);
    if (enabled) {
        const int found = indexOf(id);
        const Json record = found >= 0 ? m_automations.at(found) : Json::object();
        auto asking = prompts.confirmReenable(this, record);
        const bool consent = co_await asking;
        if (!consent) {
            // The switch moved under the finger; put it back.
            if (self)
                redraw();
            co_return;
        }
    }
    if (!self)
        co_return;
    const int index = indexOf(id);
    if (index < 0 || m_switching.contains(id))
        co_return;
    m_switching.insert(id);
    const Json before = m_automations.at(index);
    Json optimistic = before;
    optimistic["enabled"] = enabled;
    m_automations[index] = optimistic;
    redraw();
    try {
        auto sending = AutomationApi::setAutomationEnabled(id, enabled);
        const std::optional<Json> record = co_await sending;
        if (self) {
            const int again = indexOf(id);
            if (again >= 0) {
                m_automations[again] = record ? *record : before;
                redraw();
                if (record) {
                    bumpOwn();
                    showInfoToast(this, enabled ? QStringLiteral("已启用") : QStringLiteral("已禁用"));
                } else {
                    showErrorToastFor(this, QStringLiteral("操作失败，请稍后重试"));
                }
            }
        }
    } catch (...) {
        Logger::error(QStringLiteral("Failed to toggle automation"), kTabTag, describeException(std::current_exception()));
        if (self) {
            const int again = indexOf(id);
            if (again >= 0) {
                m_automations[again] = before;
                redraw();
            }
            showErrorToastFor(this, QStringLiteral("操作失败，请稍后重试"));
        }
    }
    if (self)
        m_switching.remove(id);
}

QCoro::Task<> AutomationTab::remove(QString id)
{
    if (id.isEmpty())
        co_return;
    QPointer<AutomationTab> self(this);
    const int index = indexOf(id);
    const Json record = index >= 0 ? m_automations.at(index) : Json::object();
    auto asking = prompts.confirmDelete(this, record);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    try {
        auto deleting = AutomationApi::deleteAutomation(id);
        const bool deleted = co_await deleting;
        if (!self)
            co_return;
        if (deleted) {
            const int again = indexOf(id);
            if (again >= 0)
                m_automations.removeAt(again);
            redraw();
            bumpOwn();
            showSuccessToast(this, QStringLiteral("已删除"));
        } else {
            showErrorToast(this, QStringLiteral("删除失败，请稍后重试"));
        }
    } catch (...) {
        Logger::error(QStringLiteral("删除自动化失败"), kTabTag, describeException(std::current_exception()));
        if (self)
            showErrorToast(this, QStringLiteral("删除失败，请稍后重试"));
    }
}

QCoro::Task<> AutomationTab::runNow(QString id)
{
    if (id.isEmpty() || m_running.contains(id))
        co_return;
    QPointer<AutomationTab> self(this);
    m_running.insert(id);
    const int index = indexOf(id);
    const QString name = index >= 0 ? tabName(m_automations.at(index)) : QString();
    try {
        auto running = AutomationApi::runAutomationNow(id);
        const std::optional<Json> answer = co_await running;
        if (self) {
            if (answer)
                showInfoToast(this, QStringLiteral("正在执行: ") + name);
            else
                showErrorToast(this, QStringLiteral("执行失败，请稍后重试"));
        }
    } catch (...) {
        Logger::error(QStringLiteral("立即执行自动化失败"), kTabTag, describeException(std::current_exception()));
        if (self)
            showErrorToast(this, QStringLiteral("执行失败，请稍后重试"));
    }
    if (self)
        m_running.remove(id);
}

QCoro::Task<> AutomationTab::history(QString id)
{
    if (id.isEmpty())
        co_return;
    QPointer<AutomationTab> self(this);
    const int index = indexOf(id);
    const QString name = index >= 0 ? tabName(m_automations.at(index)) : QString();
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
    const auto cron = json::stringAt(*values, "cron_expression");
    try {
        auto creating = AutomationApi::createAutomation(json::stringAt(*values, "name").value_or(QString()),
                                                        json::stringAt(*values, "prompt").value_or(QString()),
                                                        json::stringAt(*values, "schedule_type").value_or(QString()),
                                                        cron, moment);
        const Json record = co_await creating;
        if (!self)
            co_return;
        m_automations.prepend(record);
        redraw();
        bumpOwn();
    } catch (const AutomationCreateException &error) {
        if (self)
            showErrorToast(this, error.message());
    }
}

QCoro::Task<> AutomationTab::createFromPreset(QString presetKey)
{
    QPointer<AutomationTab> self(this);
    try {
        auto creating = AutomationApi::createAutomationFromPreset(presetKey);
        const Json record = co_await creating;
        if (!self)
            co_return;
        m_automations.prepend(record);
        redraw();
        bumpOwn();
        const auto name = json::stringAt(record, "name");
        showSuccessToast(this, QStringLiteral("已创建: ") + (name ? *name : QStringLiteral("自动任务")));
    } catch (const AutomationCreateException &error) {
        if (self)
            showErrorToast(this, error.message());
    }
}

void AutomationTab::redraw()
{
    while (QLayoutItem *item = m_area->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool usable = !m_localRefusal;
    m_create->setEnabled(usable);
    for (CorvanaButton *button : m_quickAdd->buttons())
        button->setEnabled(usable);
    QPointer<AutomationTab> self(this);
    if (m_loading) {
        m_area->addWidget(centredBusyView(this));
        return;
    }
    if (m_error) {
        auto *state = m_localRefusal
            ? new EmptyState(glyphIcon(Glyph::cloudOff), *m_error, {}, {}, {}, this)
            : new EmptyState(glyphIcon(Glyph::cloudOff), *m_error, {}, QStringLiteral("重试"), [self] {
                  if (!self)
                      return;
                  auto loading = self->load();
                  Q_UNUSED(loading);
              }, this);
        state->setObjectName(QStringLiteral("automationErrorState"));
        m_area->addWidget(state);
        return;
    }
    if (m_automations.isEmpty()) {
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
    for (const Json &record : m_automations) {
        const QString id = automationId(record);
        const auto act = [self, id](auto method) {
            return [self, id, method] {
                if (!self)
                    return;
                auto acting = ((*self).*method)(id);
                Q_UNUSED(acting);
            };
        };
        AutomationCard::Inputs inputs;
        inputs.automation = record;
        inputs.onToggle = [self, id](bool on) {
            if (!self)
                return;
            auto switching = self->toggle(id, on);
            Q_UNUSED(switching);
        };
        inputs.onRunNow = act(&AutomationTab::runNow);
        inputs.onHistory = act(&AutomationTab::history);
        inputs.onDelete = act(&AutomationTab::remove);
        inputs.onEdit = act(&AutomationTab::edit);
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
