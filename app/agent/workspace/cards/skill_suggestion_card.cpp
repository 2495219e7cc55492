/*
 * Builds a chat card that lists suggested skills and lets the user install them in place.
 * rowValues() combines the card's JSON, the registry snapshot taken at construction and the
 * installs made here into plain values, and rebuildRows() turns those into fresh row widgets.
 * installEntry() changes the install state and rebuilds before and after its await, so the rows
 * are replaced rather than updated. The remaining actions lead to other pages through
 * DesktopShellBridge hooks, with a fallback where a hook is not set.
 */
#include "app/agent/workspace/cards/skill_suggestion_card.h"

#include "app/account/data_mode.h"
#include "app/agent/skills/skill_command_prompt.h"
#include "app/agent/skills/skill_installer.h"
#include "app/agent/skills/skill_settings_page.h"
#include "app/agent/skills/skill_store.h"
#include "app/agent/skills/skill_widgets.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/shell_api/desktop_shell_bridge.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/glyph_mark.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The colour is passed as a pointer to a palette member and looked up when the style callback
// runs, so the label follows whichever palette it is given instead of keeping a fixed colour.
StyledLabel *suggestionText(const QString &text, int size, int weight, QColor AppPalette::*role)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); });
}

} // namespace

// Lays out the texts first, then the badge, then one trailing element chosen from the state flags.
// The row holds no logic of its own: a change of state means building a new row from new values.
SkillSuggestionRow::SkillSuggestionRow(const SkillSuggestionRowValues &values, std::function<void()> onInstall,
                                       std::function<void()> onEnable, std::function<void()> onWebKey,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("skillSuggestionRow"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // With a market entry the icon and a space go before the name; a name without an entry is
    // shown bare.
    const QString title = values.entry ? values.entry->icon + QLatin1Char(' ') + values.name : values.name;
    auto *name = suggestionText(title, 13, 500, &AppPalette::textPrimary);
    name->setObjectName(QStringLiteral("skillSuggestionName"));
    texts->addWidget(name);
    // An empty description adds no label, so the name stays vertically centred beside the action.
    // Longer text is limited to two lines.
    if (!values.description.isEmpty()) {
        auto *description = suggestionText(values.description, 12, 400, &AppPalette::textSecondary);
        description->setObjectName(QStringLiteral("skillSuggestionDescription"));
        description->setMaxLines(2);
        texts->addWidget(description);
    }
    line->addLayout(texts, 1);
    // Without a market entry there is nothing to install or enable: the badge and action pointers
    // stay null, the trailing text stays empty and the three callbacks are dropped.
    if (!values.entry)
        return;
    if (values.needsWeb) {
        m_webKey = makeWebKeyBadge(std::move(onWebKey));
        line->addWidget(m_webKey, 0, Qt::AlignVCenter);
    }
    // Tested before installed, because a switched-off skill has both flags set. In the other order
    // it would show "已安装" and offer no way to enable it.
    if (values.switchedOff) {
        if (values.mayManage) {
            m_action = new CorvanaButton(QStringLiteral("已安装·去启用"), std::move(onEnable),
                                         CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
            m_trailing = m_action->label();
        } else {
            m_trailing = QStringLiteral("仅所有者 / 管理员可启用");
            line->addWidget(makeManagerOnlyNote(m_trailing), 0, Qt::AlignVCenter);
        }
    } else if (values.installed) {
        m_trailing = QStringLiteral("已安装");
        line->addWidget(suggestionText(m_trailing, 12, 500, &AppPalette::success), 0, Qt::AlignVCenter);
    } else if (values.mayManage) {
        // While the install runs the button gets an empty callback, so another press on it cannot
        // start the same install again. The loading state set below shows why it does not react.
        m_action = new CorvanaButton(QStringLiteral("安装"), values.installing ? std::function<void()>() : onInstall,
                                     CorvanaButtonVariant::primary, CorvanaButtonSize::small);
        m_action->setLoading(values.installing);
        m_trailing = m_action->label();
    } else {
        m_trailing = QStringLiteral("仅所有者 / 管理员可安装");
        line->addWidget(makeManagerOnlyNote(m_trailing), 0, Qt::AlignVCenter);
    }
    // The branches that show a note or plain text leave m_action null, so callers of
    // actionButton() must expect null.
    if (m_action) {
        m_action->setObjectName(QStringLiteral("skillSuggestionAction"));
        line->addWidget(m_action, 0, Qt::AlignVCenter);
    }
}

// Takes the registry snapshot before building the rows, since rowValues() reads it. A skill
// installed or switched elsewhere later does not change this card.
SkillSuggestionCard::SkillSuggestionCard(Json card, Navigate navigate, QWidget *parent)
    : QWidget(parent)
    , m_card(std::move(card))
    , m_navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("skillSuggestionCard"));
    // Keyed by id for the lookup in rowValues(); if an id came twice, the later record would
    // replace the earlier one.
    for (const LocalSkill &skill : SkillStore::instance().loadLocalSkills())
        m_registered.insert(skill.id, skill);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new GlyphMark(Glyph::puzzle, 18, [](const AppPalette &p) { return p.accent; }), 0, Qt::AlignTop);
    auto *headline = suggestionText(this->headline(), 14, 600, &AppPalette::textPrimary);
    headline->setObjectName(QStringLiteral("skillSuggestionHeadline"));
    headline->setWordWrap(true);
    head->addWidget(headline, 1);
    column->addLayout(head);
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(6);
    column->addLayout(m_rowsLayout);
    m_market = new CorvanaButton(QStringLiteral("前往技能市场"), [this] {
        if (m_navigate)
            m_navigate(QStringLiteral("skills"));
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_market->setObjectName(QStringLiteral("skillSuggestionMarket"));
    column->addWidget(m_market, 0, Qt::AlignLeft);
    // Comes last because it fills m_rowsLayout, which has to exist by then.
    rebuildRows();
}

// Names the missing tool when the card gives one, and otherwise uses a general sentence, so the
// headline is not empty.
QString SkillSuggestionCard::headline() const
{
    const QString missing = json::stringAt(m_card, "missing_tool").value_or(QString());
    if (!missing.isEmpty())
        return QStringLiteral("「") + missing + QStringLiteral("」尚未启用——技能市场里可能有现成的技能");
    return QStringLiteral("技能面板里可能有更适合的技能");
}

// Computes the rows afresh on each call from m_card, m_registered, m_installedHere and
// m_installing. It changes nothing, so a state change becomes visible only after rebuildRows().
QList<SkillSuggestionRowValues> SkillSuggestionCard::rowValues() const
{
    QList<SkillSuggestionRowValues> out;
    // A card without a source compares unequal here and counts as not local. Its skills then get
    // no market entry and show name and description alone.
    const bool local = json::stringAt(m_card, "source") == QStringLiteral("local");
    const bool manage = canManageSharedResources();
    // A missing or malformed list gives no rows; the headline and the market button still show.
    const auto skills = m_card.find("skills");
    if (skills == m_card.end() || !skills->is_array())
        return out;
    for (const Json &object : *skills) {
        SkillSuggestionRowValues values;
        values.name = json::stringAt(object, "name").value_or(QString());
        values.description = json::stringAt(object, "description").value_or(QString());
        if (local)
            values.entry = findMarketSkill(values.name);
        if (values.entry) {
            const QString id = values.entry->id;
            const auto registered = m_registered.constFind(id);
            // An install made here is not in the snapshot, so both sets are asked. The enabled
            // flag exists only in the snapshot: a registered, disabled skill gives installed and
            // switchedOff, while an id found just in m_installedHere gives installed alone.
            values.installed = registered != m_registered.cend() || m_installedHere.contains(id);
            values.switchedOff = values.installed && registered != m_registered.cend() && !registered->enabled;
            values.needsWeb = values.entry->needsWebSearch;
            values.installing = m_installing == id;
        }
        values.mayManage = manage;
        out.append(values);
    }
    return out;
}

// Replaces the row widgets with new ones built from the current state.
void SkillSuggestionCard::rebuildRows()
{
    for (SkillSuggestionRow *row : std::as_const(m_rows)) {
        // The row's button may be inside its own click.
        row->hide();
        // Deletion waits for the event loop, so the hide above is what takes the old row off the
        // screen at once.
        row->deleteLater();
    }
    m_rows.clear();
    // The callbacks hold a guarded pointer instead of this, so one that runs after the card is
    // destroyed does nothing.
    QPointer<SkillSuggestionCard> self(this);
    for (const SkillSuggestionRowValues &values : rowValues()) {
        std::function<void()> install;
        if (values.entry && values.mayManage) {
            // Copied into the closure, because the list being looped over is a temporary that ends
            // with the loop.
            const MarketSkill entry = *values.entry;
            install = [self, entry] {
                if (!self)
                    return;
                // A QCoro task starts at once and keeps running when its handle is dropped, so
                // nothing needs to wait for it here.
                auto installing = self->installEntry(entry);
                Q_UNUSED(installing);
            };
        }
        auto *row = new SkillSuggestionRow(
            values, install,
            [self] {
                if (self)
                    self->goEnable();
            },
            [self] {
                if (self)
                    self->openWebKey();
            },
            this);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

// Takes the entry by value so that it lives in the coroutine frame across the await. Failures
// arrive in the outcome and end as a log line and a toast.
QCoro::Task<> SkillSuggestionCard::installEntry(MarketSkill entry)
{
    QPointer<SkillSuggestionCard> self(this);
    // Set before the rebuild, so the row of this entry comes back in its loading state while the
    // install runs.
    m_installing = entry.id;
    rebuildRows();
    auto installing = installMarketEntryCaught(entry, skillCommandPromptFor(this));
    const MarketInstallOutcome outcome = co_await installing;
    // Logged before the check on the card, so a failure is recorded even when the card is already
    // gone.
    if (outcome.failure)
        Logger::error(QStringLiteral("引导卡片安装市场技能失败: ") + describeException(outcome.failure), {},
                      describeException(outcome.failure));
    if (!self)
        co_return; // the card left the screen: nothing to show
    // Cleared on both outcomes before the final rebuild; otherwise the button would stay in its
    // loading state after a failure. From here on members are reached through self, which was
    // checked after the await.
    self->m_installing.reset();
    if (outcome.failure) {
        showErrorToast(self, QStringLiteral("安装失败：") + userMessageForError(outcome.failure));
    } else if (outcome.skill) {
        // m_registered is not read again, so this insertion is what turns the row to "已安装".
        self->m_installedHere.insert(entry.id);
        // The command the install settled on, which the prompt may have changed.
        showMarketInstalledToast(self, entry.name, outcome.skill->command, true);
    }
    self->rebuildRows();
}

// Calls showInstalledSkillsTab() before opening the page. The bridge hook is preferred and
// m_navigate is the fallback; with neither, no page is opened.
void SkillSuggestionCard::goEnable()
{
    showInstalledSkillsTab();
    if (const auto &openSkills = DesktopShellBridge::instance().openSkills)
        openSkills();
    else if (m_navigate)
        m_navigate(QStringLiteral("skills"));
}

// Without the bridge hook the user gets a toast naming the page to visit.
void SkillSuggestionCard::openWebKey()
{
    if (const auto &openMcp = DesktopShellBridge::instance().openMcp)
        openMcp();
    else
        showInfoToast(this, QStringLiteral("请到「插件（MCP）」页配置联网搜索（Tavily）API Key"));
}

void SkillSuggestionCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &p = AppPalette::of(this);
    painter.setPen(QPen(withAlpha(p.accent, 0.35), 1));
    painter.setBrush(withAlpha(p.accent, 0.08));
    // The half-pixel inset keeps the one-pixel border crisp and inside the widget: on a card 300
    // wide the outline runs from 0.5 to 299.5, so the stroke covers 0 to 1 and 299 to 300.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace corvana

#include "moc_skill_suggestion_card.cpp"
