/*
 * Lets the user choose which model serves each ability group, with a reduced offline view and a
 * collapsible section for single abilities. The tab's load() fetches groups, models and bindings,
 * sends any pending offline choice, and turns to offlineRead() when the backend gives no usable
 * answer. A pick passes through chooseModel() or setFallback() to saveGroup(), which saves and
 * then loads again. Widgets hold no state of their own worth keeping: methods change members and
 * call rebuild(), which draws a fresh tree from them. Generation counters let a newer load make an
 * older one drop its results after a wait.
 */
#include "app/agent/models/capability_bindings_tab.h"

#include "app/agent/models/local_model_store.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString bindingsTag = QStringLiteral("ModelBindings");
// This group is special in three ways: other groups without a record follow it, its choice is
// mirrored to the device, and it is the one group that can be switched offline.
const QString agentChat = QString::fromLatin1(ModelBindingService::agentChatGroup);

// The colour role is a pointer to an AppPalette member, read inside the callback, so the label is
// styled from whichever palette the callback is given rather than from a colour fixed here.
StyledLabel *bindingText(const QString &text, int size, int weight, QColor AppPalette::*role)
{
    auto *label = new StyledLabel(text, [size, weight, role](const AppPalette &pal) {
        return textStyle(size, weight, pal.*role);
    });
    label->setWordWrap(true);
    return label;
}

// The id is taken by value so the coroutine owns it after the caller has returned. Nobody awaits
// this task, so a failure has to be caught and logged here or it would go unnoticed.
QCoro::Task<> mirrorBinding(std::optional<QString> id)
{
    try {
        co_await local_models::setSelectedLocalModel(std::move(id));
    } catch (...) {
        Logger::warning(QStringLiteral("设置页 agent_chat 绑定本地镜像写入失败: ") +
                            describeException(std::current_exception()),
                        bindingsTag);
    }
}

// What each group needs of a model, fixed on this side for the per-ability rows.
std::optional<QString> advancedRequirement(const QString &group)
{
    // The rows carry no requirement of their own to read here, so it is derived from the group id.
    // Groups other than these two give nullopt, which modelMeetsRequirement() accepts for any
    // model.
    if (group == agentChat)
        return QStringLiteral("tools");
    if (group == QLatin1String("screenshot_ocr"))
        return QStringLiteral("vision");
    return std::nullopt;
}

// The result points into the caller's vector and is good only until that vector is changed or
// replaced, so use it before the next co_await. An unknown id gives nullptr.
const UserModel *findModel(const std::vector<UserModel> &models, const QString &id)
{
    for (const UserModel &m : models)
        if (m.id == id)
            return &m;
    return nullptr;
}

// The clickable header of the per-ability section.
class AdvancedHeader : public Clickable
{
public:
    AdvancedHeader(std::function<void()> onTap, QWidget *parent = nullptr)
        : Clickable(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("advanced_bindings_header"));
        setMinimumHeight(52);
    }
    // The section's rebuild() calls this each time, also while collapsed, so the arrow and badge
    // follow the data. An empty badge draws nothing.
    void setState(bool expanded, QString badge)
    {
        m_expanded = expanded;
        m_badge = std::move(badge);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &pal = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextStyle title = textStyle(14, 700, pal.textPrimary);
        p.setFont(title.font);
        p.setPen(title.color);
        const QString head = QStringLiteral("高级模式：按能力逐项精控");
        // The right 30 pixels are kept free for the arrow. At a width of 400 the text ends at 370
        // and the arrow covers 378 to 396.
        p.drawText(QRect(0, 4, width() - 30, 22), Qt::AlignLeft | Qt::AlignVCenter, head);
        if (!m_badge.isEmpty()) {
            // The badge begins 8 pixels after the measured title and is 12 pixels wider than its
            // text. A title 200 wide and a badge text 50 wide give x = 208 and w = 62.
            const int x = QFontMetrics(title.font).horizontalAdvance(head) + 8;
            const QFont small = textStyle(11, 500, pal.info).font;
            const int w = QFontMetrics(small).horizontalAdvance(m_badge) + 12;
            QColor fill = pal.info;
            fill.setAlphaF(0.15);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(x, 6, w, 18), 4, 4);
            p.fillPath(shape, fill);
            p.setFont(small);
            p.setPen(pal.info);
            p.drawText(QRectF(x, 6, w, 18), Qt::AlignCenter, m_badge);
        }
        const TextStyle sub = textStyle(12, 400, pal.textSecondary);
        p.setFont(sub.font);
        p.setPen(sub.color);
        p.drawText(QRect(0, 28, width() - 30, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("为单项能力指定模型，优先级高于上方能力组绑定"));
        paintGlyph(p, m_expanded ? Glyph::arrowUp : Glyph::arrowDown, QRectF(width() - 22, 16, 18, 18), pal.textSecondary);
    }

private:
    bool m_expanded = false;
    QString m_badge;
};

} // namespace

// The task object is dropped on return, but a QCoro task starts at once and runs on without it.
// Callers therefore continue before the device copy is necessarily written.
void mirrorAgentChatBinding(std::optional<QString> userModelId)
{
    auto running = mirrorBinding(std::move(userModelId));
}

// An empty optional compares unequal to both names, so no requirement means the model passes. A
// requirement name not listed here passes as well.
bool modelMeetsRequirement(const UserModel &model, const std::optional<QString> &requirement)
{
    if (requirement == QLatin1String("tools"))
        return model.supports_tools;
    if (requirement == QLatin1String("vision"))
        return model.supports_vision;
    return true;
}

// Auto comes first, and callers treat an empty option id as Auto. Disabled models are left out,
// while enabled ones that miss the requirement stay in the list, marked as unsupported. With a
// "tools" group and three models, one disabled, one without tools and one with, the result is Auto
// plus two models, one of them not selectable.
std::vector<BindingOption> bindingOptionsFor(const AbilityGroup &group, const std::vector<UserModel> &models)
{
    std::vector<BindingOption> options;
    BindingOption autoOption;
    autoOption.label = group.platform_model
                           ? QStringLiteral("Auto（平台路由·当前 ") + *group.platform_model + QStringLiteral("）")
                           : QStringLiteral("Auto（平台路由）");
    options.push_back(autoOption);
    for (const UserModel &m : models) {
        if (!m.enabled)
            continue;
        BindingOption o;
        o.id = m.id;
        o.enabled = modelMeetsRequirement(m, group.requires_);
        o.label = o.enabled ? m.display_name : m.display_name + QStringLiteral("（不支持）");
        options.push_back(o);
    }
    return options;
}

// ---- the tab

CapabilityBindingsTab::CapabilityBindingsTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("capability_bindings_tab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea *scroll = verticalScrollArea();
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // m_column has to exist by now, because rebuild() adds its content there. load() redraws as
    // well before its first wait, so the page has something to show while the requests run.
    rebuild();
    auto loading = load();
}

// Three answers are kept apart: nullopt when the group has no record and the dropdown shows its
// placeholder, an empty string for Auto, and otherwise the model id. A record bound to "m7" while
// "m7" is disabled or gone finds no matching option and is shown as Auto.
std::optional<QString> CapabilityBindingsTab::shownValue(const AbilityGroup &group) const
{
    const auto it = m_bindings.find(group.group);
    if (it == m_bindings.end())
        return std::nullopt;
    const std::optional<QString> &bound = it->second.user_model_id;
    if (bound) {
        for (const BindingOption &o : bindingOptionsFor(group, m_models))
            if (!o.id.isEmpty() && o.id == *bound)
                return o.id;
    }
    return QString();
}

// A group with its own record gets no note, even when that record says Auto, since it does not
// follow the chat group. The note is also left out when the chat group's model is unknown or
// disabled.
QString CapabilityBindingsTab::followNote(const AbilityGroup &group) const
{
    if (group.group == agentChat || m_bindings.count(group.group) != 0)
        return {};
    const auto chat = m_bindings.find(agentChat);
    if (chat == m_bindings.end() || !chat->second.user_model_id)
        return {};
    const UserModel *m = findModel(m_models, *chat->second.user_model_id);
    if (!m || !m->enabled)
        return {};
    return QStringLiteral("当前跟随 Agent 对话：") + chat->second.user_model_name.value_or(QStringLiteral("自定义模型"));
}

QCoro::Task<> CapabilityBindingsTab::load()
{
    // The widget can be destroyed during any wait, which the QPointer detects. The number detects
    // a newer load: if this one took 1 and a retry took 2, this one resumes, sees 1 != 2 and
    // leaves without touching the members.
    QPointer<CapabilityBindingsTab> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    rebuild();
    // C++ does not allow co_await inside a catch handler, so the outcome is carried out of the try
    // block in this flag and offlineRead() is awaited below.
    bool offline = false;
    try {
        // All three calls are made before the first wait, so the requests can overlap instead of
        // each one starting after the previous answer.
        auto groupsCall = fetchAbilityGroups();
        auto modelsCall = fetchUserModels();
        auto bindingsCall = fetchModelBindings();
        const std::optional<std::vector<AbilityGroup>> groups = co_await groupsCall;
        const std::optional<std::vector<UserModel>> models = co_await modelsCall;
        const std::optional<std::vector<ModelBinding>> bindings = co_await bindingsCall;
        if (!self || generation != m_generation)
            co_return;
        // One missing answer is enough to go offline. The others are discarded, so the page does
        // not mix fresh models with old bindings.
        if (!groups || !models || !bindings) {
            offline = true;
        } else {
            std::map<QString, ModelBinding> map;
            // Should the list name a group twice, the later record wins.
            for (const ModelBinding &b : *bindings)
                map[b.ability_group] = b;
            const auto chat = map.find(agentChat);
            // Fallback counts as on when the chat group has no record, the same default that
            // chooseModel() and buildGroupCard() use.
            const bool fallback = chat == map.end() || chat->second.fallback_to_platform;
            const PendingSyncResult synced = co_await syncPendingModelSelection(fallback);
            if (!self || generation != m_generation)
                co_return;
            // Members are written only after the last wait and its check, so a load that has been
            // overtaken leaves the earlier state whole.
            m_groups = *groups;
            m_models = *models;
            m_bindings = std::move(map);
            m_offline = false;
            m_loading = false;
            // The bindings were fetched before the pending choice was sent, so their chat entry
            // may still be the old one. It is replaced here with the synced id, where nullopt
            // stands for Auto, and the device copy is brought in line.
            if (synced.synced) {
                ModelBinding b;
                b.ability_group = agentChat;
                b.user_model_id = synced.userModelId;
                if (synced.userModelId)
                    if (const UserModel *m = findModel(m_models, *synced.userModelId))
                        b.user_model_name = m->display_name;
                b.fallback_to_platform = fallback;
                m_bindings[agentChat] = b;
                mirrorAgentChatBinding(synced.userModelId);
            }
        }
    } catch (...) {
        Logger::error(QStringLiteral("加载能力绑定失败"), bindingsTag, describeException(std::current_exception()));
        offline = true;
    }
    // The catch block can also be reached after the tab has gone or a newer load has begun, so the
    // check is needed again before anything is redrawn.
    if (!self || generation != m_generation)
        co_return;
    if (offline) {
        co_await offlineRead();
        co_return;
    }
    rebuild();
}

QCoro::Task<> CapabilityBindingsTab::offlineRead()
{
    QPointer<CapabilityBindingsTab> self(this);
    // The number is read, not raised, because this is the tail of the load() that awaits it. A
    // newer load still raises it and so cancels this read too.
    const int generation = m_generation;
    bool ok = true;
    std::optional<QString> selected;
    std::vector<LocalModelEntry> local;
    try {
        // Both reads share one try block and go into locals, so a failure in the second does not
        // leave a new selection beside an old model list.
        selected = co_await local_models::readSelectedLocalModelId();
        local = co_await readLocalModelEntries();
    } catch (...) {
        ok = false;
        Logger::error(QStringLiteral("读取本机模型配置失败"), bindingsTag, describeException(std::current_exception()));
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (ok) {
        m_offline = true;
        m_error.reset();
        m_localSelected = selected;
        m_local = std::move(local);
    } else {
        // m_offline is left as it was, which does no harm to the display because rebuild() tests
        // m_error first.
        m_error = QStringLiteral("加载失败，请重试");
    }
    rebuild();
}

QCoro::Task<> CapabilityBindingsTab::chooseModel(QString group, QString optionId)
{
    const AbilityGroup *g = nullptr;
    for (const AbilityGroup &candidate : m_groups)
        if (candidate.group == group)
            g = &candidate;
    if (!g)
        co_return;
    // A copy is taken because g points into m_groups, which load() replaces.
    const AbilityGroup chosenGroup = *g;
    for (const BindingOption &o : bindingOptionsFor(chosenGroup, m_models)) {
        if (o.id != optionId)
            continue;
        if (!o.enabled) {
            const QString reason = chosenGroup.requires_ == QLatin1String("tools")    ? QStringLiteral("需要模型支持 Function Calling")
                                   : chosenGroup.requires_ == QLatin1String("vision") ? QStringLiteral("需要模型支持图片输入")
                                                                                      : QStringLiteral("能力不足");
            showErrorToast(this, QStringLiteral("「") + o.label + QStringLiteral("」不满足该能力组要求（") + reason +
                                     QStringLiteral("）"));
            // The redraw builds the dropdown again from the stored binding, so the refused pick
            // does not stay on show.
            rebuild();
            co_return;
        }
        const auto it = m_bindings.find(group);
        // Picking a model keeps the group's stored fallback setting; a group without a record
        // starts with fallback on.
        const bool fallback = it == m_bindings.end() || it->second.fallback_to_platform;
        std::optional<QString> id;
        if (!optionId.isEmpty())
            id = optionId;
        co_await saveGroup(group, id, fallback);
        co_return;
    }
}

// The bound model is sent along unchanged, because a save carries both the model and the flag.
// Without a record the id stays nullopt.
QCoro::Task<> CapabilityBindingsTab::setFallback(QString group, bool fallback)
{
    const auto it = m_bindings.find(group);
    std::optional<QString> id;
    if (it != m_bindings.end())
        id = it->second.user_model_id;
    co_await saveGroup(group, id, fallback);
}

QCoro::Task<> CapabilityBindingsTab::saveGroup(QString group, std::optional<QString> userModelId, bool fallback)
{
    QPointer<CapabilityBindingsTab> self(this);
    // Redrawing with m_saving set shows the busy ring on this group's card and disables its
    // dropdown and fallback switch until the answer arrives.
    m_saving = group;
    rebuild();
    bool saved = false;
    try {
        saved = co_await saveModelBinding(group, fallback, userModelId);
    } catch (const ModelApiError &error) {
        if (self)
            showErrorToast(this, error.message());
        if (self) {
            m_saving.reset();
            rebuild();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_saving.reset();
    // A false result carries no reason and gets a general message, while a ModelApiError above
    // shows its own text. In both cases m_bindings is untouched, so the redraw returns to the last
    // known binding.
    if (!saved) {
        rebuild();
        showErrorToast(this, QStringLiteral("保存失败，请重试"));
        co_return;
    }
    // The device copy is written only once the backend has accepted the choice. The reload that
    // follows reads the bindings afresh instead of patching m_bindings here.
    if (group == agentChat)
        mirrorAgentChatBinding(userModelId);
    co_await load();
}

QCoro::Task<> CapabilityBindingsTab::chooseOffline(QString optionId)
{
    std::optional<QString> id;
    if (!optionId.isEmpty())
        id = optionId;
    // Choosing the current selection again records nothing, so it creates no pending choice to
    // send later.
    if (id == m_localSelected)
        co_return;
    QPointer<CapabilityBindingsTab> self(this);
    m_saving = agentChat;
    rebuild();
    try {
        // Recording comes before the mirror and the member change, so if it throws, the shown
        // selection and the device copy stay as they were. A later load() that reaches the backend
        // passes the recorded choice on through syncPendingModelSelection().
        recordPendingModelSelection(id);
    } catch (...) {
        Logger::error(QStringLiteral("记录离线模型选择失败"), bindingsTag, describeException(std::current_exception()));
        showErrorToast(this, QStringLiteral("切换失败，请稍后重试"));
        m_saving.reset();
        rebuild();
        co_return;
    }
    m_saving.reset();
    m_localSelected = id;
    mirrorAgentChatBinding(id);
    rebuild();
    showInfoToast(this, QStringLiteral("离线已切换，联网后同步"));
    co_return;
}

QCoro::Task<> CapabilityBindingsTab::addCustomModel()
{
    QPointer<CapabilityBindingsTab> self(this);
    // The list is loaded again however the editor was closed, since its result is not looked at
    // here.
    co_await showModelEditor(this, std::nullopt);
    if (self)
        co_await load();
}

void CapabilityBindingsTab::rebuild()
{
    // This often runs from a handler of a dropdown, switch or button inside the old content, so
    // deleting it at once would destroy the widget still being executed. It is hidden first
    // because it stays in the layout until the event loop deletes it.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The busy view is for a load with nothing to show yet. A reload keeps the cards already
    // drawn, and a retry from the offline view keeps that view until the answer comes. After that,
    // an error takes precedence over the offline view, and that over the cards.
    if (m_loading && m_groups.empty() && !m_offline) {
        column->addWidget(centredBusyView(nullptr));
    } else if (m_error) {
        column->addWidget(new RetryErrorView(*m_error, [this] { auto loading = load(); }));
    } else if (m_offline) {
        column->addWidget(buildOffline());
    } else {
        auto *add = new CorvanaButton(QStringLiteral("添加自定义模型"), [this] { auto adding = addCustomModel(); },
                                      CorvanaButtonVariant::primary,
                                      m_models.empty() ? CorvanaButtonSize::medium : CorvanaButtonSize::small);
        add->setObjectName(QStringLiteral("bindings_add_model"));
        if (m_models.empty()) {
            column->addWidget(new EmptyState(glyphIcon(Glyph::chip), QStringLiteral("还没有自定义模型"),
                                             QStringLiteral("添加模型后即可为各能力指定模型。")));
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(add);
            row->addStretch(1);
            column->addLayout(row);
        } else {
            auto *row = new QHBoxLayout;
            row->addStretch(1);
            row->addWidget(add);
            column->addLayout(row);
        }
        for (const AbilityGroup &g : m_groups)
            column->addWidget(buildGroupCard(g));
        // The section keeps its own state across the tab's redraws.
        if (!m_advanced)
            m_advanced = new AdvancedBindingsSection(m_models);
        else
            m_advanced->setModels(m_models);
        // Adding the section to the new column moves it out of the old content, which is still
        // waiting for its deferred deletion. That is how its expanded state and loaded rows live
        // on.
        column->addWidget(m_advanced);
        // Qt hides a widget when its parent changes, so the moved section is shown again
        // explicitly.
        m_advanced->show();
        column->addWidget(bindingText(
            QStringLiteral("未单独配置的能力组将跟随「Agent 智能对话」的绑定；选择 Auto 表示走平台路由（消耗积分）。"), 12, 400,
            &AppPalette::textTertiary));
    }
    column->addStretch(1);
    m_content = content;
    m_column->addWidget(content);
    content->show();
}

QWidget *CapabilityBindingsTab::buildGroupCard(const AbilityGroup &group)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(bindingText(group.name, 14, 700, &AppPalette::textPrimary));
    auto *info = new GlyphMark(Glyph::infoOutline, 14, [](const AppPalette &pal) { return pal.textTertiary; });
    info->setToolTip(group.description);
    head->addWidget(info);
    head->addStretch(1);
    const bool saving = m_saving == group.group;
    if (saving)
        head->addWidget(new BusyRing(14));
    column->addLayout(head);

    const std::vector<BindingOption> options = bindingOptionsFor(group, m_models);
    QVariantList values;
    for (const BindingOption &o : options)
        values << o.id;
    FormDropdown::Options dropdown;
    dropdown.items = values;
    const std::optional<QString> shown = shownValue(group);
    // The value stays unset without a record, which is different from the empty string that
    // selects the Auto entry.
    if (shown)
        dropdown.value = *shown;
    dropdown.placeholder = QStringLiteral("未配置（跟随 Agent 对话）");
    // The options are captured by value because the dropdown asks for labels long after this
    // function has returned.
    dropdown.labelOf = [options](const QVariant &v) {
        for (const BindingOption &o : options)
            if (o.id == v.toString())
                return o.label;
        return v.toString();
    };
    // The handlers keep their own copy of the id, since the group reference points into m_groups
    // and would not outlast the next load().
    const QString key = group.group;
    dropdown.onChanged = [this, key](const QVariant &v) { auto choosing = chooseModel(key, v.toString()); };
    dropdown.enabled = !saving;
    auto *box = new FormDropdown(dropdown);
    box->setObjectName(QStringLiteral("binding_dropdown_") + key);
    box->setFixedWidth(260);
    column->addWidget(box);
    column->addWidget(bindingText(group.description, 12, 400, &AppPalette::textSecondary));
    const QString note = followNote(group);
    if (!note.isEmpty()) {
        StyledLabel *follow = bindingText(note, 12, 400, &AppPalette::info);
        follow->setObjectName(QStringLiteral("binding_follow_") + key);
        column->addWidget(follow);
    }
    // The switch has a meaning only when a model of the user's can fail, so Auto and groups
    // without a record do not get one.
    if (shown && !shown->isEmpty()) {
        const auto it = m_bindings.find(key);
        const bool fallback = it == m_bindings.end() || it->second.fallback_to_platform;
        auto *row = new QHBoxLayout;
        row->addWidget(bindingText(QStringLiteral("失败时回退平台路由（回退将消耗积分）"), 12, 400, &AppPalette::textSecondary), 1);
        auto *toggle = new ToggleSwitch(fallback);
        // While a save is running the switch has no handler, so flipping it starts no second save.
        if (!saving)
            toggle->setOnChanged([this, key](bool on) { auto switching = setFallback(key, on); });
        toggle->setObjectName(QStringLiteral("binding_fallback_") + key);
        row->addWidget(toggle);
        column->addLayout(row);
    }
    auto *card = new CorvanaCard(body);
    card->setObjectName(QStringLiteral("binding_card_") + key);
    return card;
}

QWidget *CapabilityBindingsTab::buildOffline()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *bannerRow = new QHBoxLayout;
    bannerRow->addWidget(new TintedNote(Glyph::cloudOff,
                                        QStringLiteral("云端不可达，显示本机配置。这里切换「Agent 智能对话」会立即作用于本机对话，联网后自动同步到云端。"),
                                        &AppPalette::warning),
                         1);
    auto *retry = new CorvanaButton(QStringLiteral("重试"), [this] { auto loading = load(); },
                                    CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    retry->setObjectName(QStringLiteral("bindings_offline_retry"));
    bannerRow->addWidget(retry);
    column->addLayout(bannerRow);

    auto *body = new QWidget;
    auto *card = new QVBoxLayout(body);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->addWidget(bindingText(QStringLiteral("Agent 智能对话"), 14, 700, &AppPalette::textPrimary));
    head->addStretch(1);
    const bool saving = m_saving == agentChat;
    if (saving)
        head->addWidget(new BusyRing(14));
    card->addLayout(head);
    QVariantList values{QString()};
    QHash<QString, QString> labels{{QString(), QStringLiteral("Auto（平台路由）")}};
    // Stays false both for Auto and for a selected id that has no local entry. With "m7" selected
    // and only "m1" and "m2" on the device, the dropdown shows Auto and the warning at the end of
    // the card appears; with nothing selected it shows Auto without the warning.
    bool selectedKnown = false;
    for (const LocalModelEntry &e : m_local) {
        values << e.id;
        labels.insert(e.id, e.model);
        selectedKnown = selectedKnown || m_localSelected == e.id;
    }
    FormDropdown::Options dropdown;
    dropdown.items = values;
    // The optional is read only when an entry matched it, which proves that it holds a value.
    dropdown.value = selectedKnown ? *m_localSelected : QString();
    dropdown.labelOf = [labels](const QVariant &v) { return labels.value(v.toString(), v.toString()); };
    dropdown.onChanged = [this](const QVariant &v) { auto choosing = chooseOffline(v.toString()); };
    dropdown.enabled = !saving;
    auto *box = new FormDropdown(dropdown);
    box->setObjectName(QStringLiteral("binding_offline_dropdown"));
    box->setFixedWidth(260);
    card->addWidget(box);
    card->addWidget(bindingText(QStringLiteral("本机对话使用的模型；选 Auto 走平台路由（消耗积分）。"), 12, 400,
                                &AppPalette::textSecondary));
    if (m_local.empty())
        card->addWidget(bindingText(QStringLiteral("本机没有已配置的自定义模型，联网后可在「我的模型」添加。"), 12, 400,
                                    &AppPalette::textSecondary));
    if (m_localSelected && !selectedKnown)
        card->addWidget(bindingText(QStringLiteral("当前选择的自定义模型未在本机配置 Key，本机对话实际使用平台模型。"), 12, 400,
                                    &AppPalette::warning));
    column->addWidget(new CorvanaCard(body));
    column->addWidget(bindingText(
        QStringLiteral("离线时仅可切换「Agent 智能对话」。其余能力组与高级模式在云端生效，联网后可查看和修改。"), 12, 400,
        &AppPalette::textTertiary));
    return view;
}

// ---- per-ability section

AdvancedBindingsSection::AdvancedBindingsSection(std::vector<UserModel> models, QWidget *parent)
    : QWidget(parent)
    , m_models(std::move(models))
{
    setObjectName(QStringLiteral("advanced_bindings_section"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    m_header = new AdvancedHeader([this] { toggle(); });
    outer->addWidget(m_header);
    // The header is built once and stays, while rebuild() replaces just the body below it. Header
    // and column must both be set before the first rebuild(), which uses them.
    m_column = outer;
    rebuild();
}

// The loaded rows are kept. The redraw is enough, because labels, choices and stale marks are
// worked out from m_models each time.
void AdvancedBindingsSection::setModels(std::vector<UserModel> models)
{
    m_models = std::move(models);
    rebuild();
}

// Counts the rows with a model of their own, including those whose model is disabled or deleted.
// Twelve rows with two such ids give a count of 2; no loaded rows or a count of zero give an empty
// text and so no badge.
QString AdvancedBindingsSection::badgeText() const
{
    if (!m_rows)
        return {};
    int n = 0;
    for (const AdvancedModelBinding &r : m_rows->items)
        if (r.user_model_id)
            ++n;
    return n > 0 ? QStringLiteral("已配置 ") + QString::number(n) + QStringLiteral(" 项") : QString();
}

void AdvancedBindingsSection::toggle()
{
    if (m_expanded) {
        m_expanded = false;
        rebuild();
        return;
    }
    m_expanded = true;
    rebuild();
    // Rows are fetched when the section is first opened and reused on later openings. Closing does
    // not stop a running load; opening again before it ends starts another, and the generation
    // number drops the older one.
    if (!m_rows) {
        auto loading = load();
    }
}

QCoro::Task<> AdvancedBindingsSection::load()
{
    QPointer<AdvancedBindingsSection> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    rebuild();
    try {
        std::optional<AdvancedModelBindingList> rows = co_await fetchAdvancedModelBindings();
        if (!self || generation != m_generation)
            co_return;
        // An empty answer is stored too, and rebuild() then offers the retry button. An exception
        // instead leaves the previous rows in place and shows a message.
        m_rows = std::move(rows);
        m_loading = false;
        rebuild();
        co_return;
    } catch (...) {
        Logger::error(QStringLiteral("加载高级模式绑定失败"), bindingsTag, describeException(std::current_exception()));
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    rebuild();
    showErrorToast(this, QStringLiteral("高级模式加载失败，请重试"));
}

// The pointer leads into m_rows, which load() and saveRow() replace, so callers copy the row
// before they wait.
const AdvancedModelBinding *AdvancedBindingsSection::row(const QString &abilityId) const
{
    if (!m_rows)
        return nullptr;
    for (const AdvancedModelBinding &r : m_rows->items)
        if (r.ability_id == abilityId)
            return &r;
    return nullptr;
}

// A row without a model of its own cannot be stale. A model still listed but switched off is
// reported as disabled, and an id no longer in m_models as deleted.
std::optional<QString> AdvancedBindingsSection::staleLabel(const AdvancedModelBinding &r) const
{
    if (!r.user_model_id)
        return std::nullopt;
    const UserModel *m = findModel(m_models, *r.user_model_id);
    if (m && m->enabled)
        return std::nullopt;
    return m ? QStringLiteral("已停用的模型") : QStringLiteral("已删除的模型");
}

QVariantList AdvancedBindingsSection::optionValues(const AdvancedModelBinding &r) const
{
    QVariantList values{QString()};
    // A stale id is not among the enabled models, so it is added by hand; otherwise the dropdown's
    // current value would be missing from its items.
    if (staleLabel(r))
        values << *r.user_model_id;
    for (const UserModel &m : m_models)
        if (m.enabled)
            values << m.id;
    return values;
}

QString AdvancedBindingsSection::optionLabel(const AdvancedModelBinding &r, const QString &value) const
{
    if (value.isEmpty())
        return QStringLiteral("跟随组级设置");
    // This must come before the lookup, which would show a disabled model under its ordinary name
    // and a deleted one as a bare id. A stale label exists only when user_model_id is set, so
    // reading it is valid.
    if (const std::optional<QString> stale = staleLabel(r); stale && value == *r.user_model_id)
        return *stale;
    const UserModel *m = findModel(m_models, value);
    if (!m)
        return value;
    return modelMeetsRequirement(*m, advancedRequirement(r.group)) ? m->display_name
                                                                   : m->display_name + QStringLiteral("（不兼容）");
}

QCoro::Task<> AdvancedBindingsSection::choose(QString abilityId, QString value)
{
    const AdvancedModelBinding *found = row(abilityId);
    if (!found)
        co_return;
    const AdvancedModelBinding r = *found;
    // The empty value stands for following the group, so the row's own model is removed while its
    // fallback flag is kept.
    if (value.isEmpty()) {
        co_await saveRow(r, std::nullopt, r.fallback_to_platform);
        co_return;
    }
    const UserModel *m = findModel(m_models, value);
    const std::optional<QString> need = advancedRequirement(r.group);
    if (m && !modelMeetsRequirement(*m, need)) {
        // Only two reasons are needed, because advancedRequirement() yields "tools", "vision" or
        // nothing, and nothing cannot fail the check above.
        const QString reason = need == QLatin1String("vision") ? QStringLiteral("需要图片输入")
                                                               : QStringLiteral("需要 Function Calling");
        showErrorToast(this, QStringLiteral("「") + m->display_name + QStringLiteral("」不满足该能力要求（") + reason +
                                 QStringLiteral("）"));
        rebuild();
        co_return;
    }
    co_await saveRow(r, value, r.fallback_to_platform);
}

QCoro::Task<> AdvancedBindingsSection::setFallback(QString abilityId, bool fallback)
{
    const AdvancedModelBinding *found = row(abilityId);
    if (!found)
        co_return;
    const AdvancedModelBinding r = *found;
    co_await saveRow(r, r.user_model_id, fallback);
}

QCoro::Task<> AdvancedBindingsSection::saveRow(AdvancedModelBinding r, std::optional<QString> userModelId, bool fallback)
{
    QPointer<AdvancedBindingsSection> self(this);
    m_saving = r.ability_id;
    rebuild();
    // The exception is held back so that the busy mark is cleared and the row redrawn first; then
    // it is thrown on to the awaiting caller.
    std::exception_ptr failure;
    std::optional<AdvancedModelBindingList> answer;
    try {
        answer = co_await saveAdvancedModelBinding(r.ability_id, userModelId, fallback);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (!answer) {
            showErrorToast(this, QStringLiteral("保存失败，请重试"));
        } else {
            // A newer answer replaces an older load in flight.
            ++m_generation;
            // The load that was just overtaken returns without clearing this flag, so the busy
            // view would stay for good if it were not cleared here.
            m_loading = false;
            m_rows = std::move(answer);
        }
    }
    m_saving.reset();
    rebuild();
    if (failure)
        std::rethrow_exception(failure);
}

void AdvancedBindingsSection::rebuild()
{
    // The constructor creates m_header as an AdvancedHeader, which makes the cast valid. The
    // header is updated before the collapsed case returns, so the arrow turns back when the
    // section closes.
    static_cast<AdvancedHeader *>(m_header)->setState(m_expanded, badgeText());
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
        // A collapsed section returns below without a new body. Left set, the pointer would lead
        // the next call to a widget already given up for deletion.
        m_body = nullptr;
    }
    if (!m_expanded)
        return;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (m_loading) {
        column->addWidget(centredBusyView(nullptr, 20));
    } else if (!m_rows) {
        auto *row = new QHBoxLayout;
        StyledLabel *failed = bindingText(QStringLiteral("加载失败"), 13, 400, &AppPalette::danger);
        failed->setObjectName(QStringLiteral("advanced_load_failed"));
        row->addWidget(failed);
        auto *retry = new CorvanaButton(QStringLiteral("重试"), [this] { auto loading = load(); },
                                        CorvanaButtonVariant::ghost, CorvanaButtonSize::small);
        retry->setObjectName(QStringLiteral("advanced_retry"));
        row->addWidget(retry);
        row->addStretch(1);
        column->addLayout(row);
    } else {
        // Headings follow the first appearance of each group name, even if the rows are not
        // sorted. Rows from groups A, B, A give the headings A and B, with both A rows under the
        // first.
        QStringList order;
        for (const AdvancedModelBinding &r : m_rows->items)
            if (!order.contains(r.group_name))
                order << r.group_name;
        for (const QString &groupName : order) {
            column->addWidget(bindingText(groupName, 13, 700, &AppPalette::textPrimary));
            for (const AdvancedModelBinding &r : m_rows->items)
                if (r.group_name == groupName)
                    column->addWidget(buildRow(r));
        }
        column->addWidget(bindingText(
            QStringLiteral("未单独配置的能力跟随上方能力组绑定；选择「跟随组级设置」即移除逐项覆盖。"), 12, 400,
            &AppPalette::textTertiary));
    }
    m_body = body;
    m_column->addWidget(body);
    body->show();
}

QWidget *AdvancedBindingsSection::buildRow(const AdvancedModelBinding &r)
{
    auto *rowWidget = new QWidget;
    rowWidget->setObjectName(QStringLiteral("advanced_row_") + r.ability_id);
    auto *column = new QVBoxLayout(rowWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *line = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(bindingText(r.ability_name, 13, 500, &AppPalette::textPrimary));
    names->addWidget(bindingText(r.ability_id, 11, 400, &AppPalette::textTertiary));
    line->addLayout(names, 1);
    const bool saving = m_saving == r.ability_id;
    if (saving)
        line->addWidget(new BusyRing(14));
    const QString id = r.ability_id;
    // The fallback switch belongs to the row's own model, so rows that follow their group have
    // none. A stale binding still shows it, because its id is still set.
    if (r.user_model_id) {
        auto *fallbackLabel = bindingText(r.fallback_to_platform ? QStringLiteral("模型失败时回退平台路由（消耗积分）")
                                                                 : QStringLiteral("模型失败时直接报错"),
                                          12, 400, &AppPalette::textSecondary);
        fallbackLabel->setWordWrap(false);
        line->addWidget(fallbackLabel);
        auto *toggle = new ToggleSwitch(r.fallback_to_platform);
        if (!saving)
            toggle->setOnChanged([this, id](bool on) { auto switching = setFallback(id, on); });
        toggle->setObjectName(QStringLiteral("advanced_fallback_") + id);
        line->addWidget(toggle);
    }
    FormDropdown::Options dropdown;
    dropdown.items = optionValues(r);
    dropdown.value = r.user_model_id.value_or(QString());
    // The label function works on its own copy of the row, since m_rows may be replaced while the
    // dropdown exists. Through this it still reads the current m_models.
    const AdvancedModelBinding copy = r;
    dropdown.labelOf = [this, copy](const QVariant &v) { return optionLabel(copy, v.toString()); };
    dropdown.onChanged = [this, id](const QVariant &v) { auto choosing = choose(id, v.toString()); };
    dropdown.enabled = !saving;
    auto *box = new FormDropdown(dropdown);
    box->setObjectName(QStringLiteral("advanced_dropdown_") + id);
    box->setFixedWidth(220);
    line->addWidget(box);
    column->addLayout(line);
    if (staleLabel(r)) {
        StyledLabel *stale = bindingText(
            QStringLiteral("该绑定已失效，运行时实际使用平台模型（Auto）。可改选其它模型或「跟随组级设置」。"), 12, 400,
            &AppPalette::warning);
        stale->setObjectName(QStringLiteral("advanced_stale_") + id);
        column->addWidget(stale);
    }
    return rowWidget;
}

} // namespace corvana

#include "moc_capability_bindings_tab.cpp"
