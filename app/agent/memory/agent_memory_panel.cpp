/*
 * Shows a user's memories in a side panel and lets each one be deleted. The constructor builds the
 * fixed widgets once, then starts load() for the rows and loadSummary() for the profile line. A
 * tab tap, a refresh or a delete changes the member state, and rebuild() redraws the body from it,
 * so a handler sets state first and draws last. The coroutines share m_generation, which lets a
 * late answer be recognised and dropped, and they hold a QPointer because the panel can be
 * destroyed while they wait. Local data mode reads LocalMemoryStore, the other mode asks
 * MemoryApi.
 */
#include "app/agent/memory/agent_memory_panel.h"

#include "app/agent/assets/asset_views.h"
#include "app/agent/memory/local_memory_store.h"
#include "app/agent/memory/memory_api.h"
#include "app/agent/memory/memory_views.h"
#include "app/agent/memory/user_profile.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kPanelTag = QStringLiteral("AgentMemoryPanel");

// The row's small dot in the accent colour at 60 %.
class MemoryPanelDot : public QWidget
{
public:
    explicit MemoryPanelDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppPalette::of(this).accent, 0.6));
        p.drawEllipse(rect());
    }
};

// Gives a device memory the shape the rows are drawn from, so rebuild() needs only one type. The
// value is set even when it is empty, so the row's fallback to the key does not apply to local
// memories. The supersededById link is dropped, which loses nothing here because list() returns
// active memories only.
CloudMemory cloudShapeOf(const LocalMemory &m)
{
    CloudMemory out;
    out.id = m.id;
    out.category = m.category;
    out.key = m.key;
    out.value = m.value;
    out.confidence = m.confidence;
    out.metadata = Json::object();
    out.createdAt = m.createdAt;
    return out;
}

// Tab 0 gives "preference" and tab 1 "decision"; other tabs give an empty string, which load()
// takes as no filter, so the third tab also shows categories without a tab of their own.
QString panelCategoryOf(int tab)
{
    return tab == 0 ? QStringLiteral("preference") : tab == 1 ? QStringLiteral("decision") : QString();
}

// The profile summary row: one tap target to the profile page.
class MemorySummaryButton : public Clickable
{
public:
    explicit MemorySummaryButton(QWidget *parent)
        : Clickable([] {
            auto pushing = AppRouter::pushNamed(QStringLiteral("/profile-settings"));
            Q_UNUSED(pushing);
        }, parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!isHovered())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppPalette::of(this).textPrimary, 0.05));
        p.drawRoundedRect(rect(), 6, 6);
    }
};

} // namespace

QString profileSummaryText(const UserProfile &profile)
{
    // With neither part present the result is an empty string, which rebuildSummary() turns into
    // the invitation to set up a profile.
    QStringList parts;
    if (profile.displayName && !profile.displayName->isEmpty())
        parts << *profile.displayName;
    if (profile.industry && !profile.industry->isEmpty())
        parts << *profile.industry;
    return parts.join(QStringLiteral(" · "));
}

// The texts are copied out of the memory here, so the row stays valid after the panel replaces its
// list. The key stands in only when the value is absent, not when it is empty.
MemoryPanelRow::MemoryPanelRow(const CloudMemory &memory, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent)
    , m_text(memory.value.value_or(memory.key))
    , m_detail(memoryCategoryLabel(memory.category) + QStringLiteral(" · ") + memoryConfidenceText(memory.confidence))
{
    // The id in the object name lets one memory's row be found among its siblings.
    setObjectName(QStringLiteral("memory:") + memory.id);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(8);
    line->addWidget(new MemoryPanelDot(this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new StyledLabel(m_text, [](const AppPalette &p) { return textStyle(13, 400, p.textPrimary); }, this);
    title->setWordWrap(true);
    title->setMaxLines(2);
    texts->addWidget(title);
    texts->addWidget(assetText(m_detail, 11, 400, AssetTone::muted, this));
    line->addLayout(texts, 1);
    auto *close = new IconButton(Glyph::close, 14, &AppPalette::textTertiary, this);
    close->setObjectName(QStringLiteral("memoryDelete"));
    close->setToolTip(QStringLiteral("删除"));
    close->setOnTap(std::move(onDelete));
    line->addWidget(close, 0, Qt::AlignTop);
}

AgentMemoryPanel::AgentMemoryPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AgentMemoryPanel"));
    QPointer<AgentMemoryPanel> self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    m_summaryRow = new MemorySummaryButton(content);
    m_summaryRow->setObjectName(QStringLiteral("memorySummaryRow"));
    m_summaryLine = new QHBoxLayout(m_summaryRow);
    m_summaryLine->setContentsMargins(4, 4, 4, 4);
    m_summaryLine->setSpacing(6);
    m_summaryRow->hide();
    column->addWidget(m_summaryRow);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(6);
    const QStringList labels{QStringLiteral("偏好"), QStringLiteral("决策"), QStringLiteral("全部")};
    for (int i = 0; i < labels.size(); ++i) {
        // The index is the tab number that tabLimit(), fetchForTab() and panelCategoryOf() switch
        // on, so reordering the labels means changing those too. Chip 0 starts chosen to match the
        // initial m_tab.
        auto *chip = new MemoryChip(labels[i], i == 0, false, [self, i] {
            if (self)
                self->selectTab(i);
        }, content);
        m_chips << chip;
        tabs->addWidget(chip);
    }
    tabs->addStretch();
    m_busy = new BusyRing(16, content);
    tabs->addWidget(m_busy);
    auto *refresh = new IconButton(Glyph::refresh, 16, &AppPalette::textSecondary, content);
    refresh->setObjectName(QStringLiteral("memoryRefresh"));
    refresh->setToolTip(QStringLiteral("刷新"));
    refresh->setOnTap([self] {
        if (!self)
            return;
        auto loading = self->load();
        Q_UNUSED(loading);
    });
    m_refresh = refresh;
    tabs->addWidget(refresh);
    column->addLayout(tabs);

    m_bodyHost = new QWidget(content);
    m_body = new QVBoxLayout(m_bodyHost);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addWidget(m_bodyHost);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(new CorvanaCard(content, CorvanaCardVariant::defaultCard, {}, false, this));
    outer->addStretch();
    // rebuild() uses m_busy, m_refresh and m_body without a null check, so it may run only after
    // all three exist.
    rebuild();
    // A QCoro task starts running at once and is not cancelled when its handle is dropped, so both
    // loads go on after the constructor returns.
    auto loading = load();
    Q_UNUSED(loading);
    auto summary = loadSummary();
    Q_UNUSED(summary);
}

// Tapping the chosen chip does nothing; reloading the same tab is left to the refresh button.
// m_tab must change before load(), which reads it. The former tab's rows stay visible beside the
// busy ring until the answer arrives.
void AgentMemoryPanel::selectTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChosen(i == tab);
    auto loading = load();
    Q_UNUSED(loading);
}

// Asks the backend for one tab's window. None means the call failed, while an empty list means
// there are no memories. No member is touched after the wait, so the call may finish after the
// panel is gone.
QCoro::Task<std::optional<std::vector<CloudMemory>>> AgentMemoryPanel::fetchForTab(int tab)
{
    if (tab == 0) {
        auto listed = co_await MemoryApi::listPreferences(tabLimit(0));
        co_return listed;
    }
    if (tab == 1) {
        auto listed = co_await MemoryApi::listDecisions(tabLimit(1));
        co_return listed;
    }
    auto listed = co_await MemoryApi::listAll(tabLimit(2));
    co_return listed;
}

// Replaces the list with the chosen tab's memories and shows the busy state meanwhile. In local
// data mode there is no wait, so the whole method finishes before it returns to the caller.
QCoro::Task<> AgentMemoryPanel::load()
{
    QPointer<AgentMemoryPanel> self(this);
    // Numbers this request so that only the newest may write its result. If the first load has
    // number 1 and a tab tap starts number 2, the answer to 1 finds m_generation at 2 and is
    // dropped, even when it arrives last.
    const quint64 g = ++m_generation;
    const int tab = m_tab;
    m_loading = true;
    m_error.reset();
    rebuild();
    if (isLocalDataMode()) {
        try {
            const QString category = panelCategoryOf(tab);
            std::vector<CloudMemory> shown;
            // list() already sorts by confidence, and filtering keeps that order.
            for (const LocalMemory &m : LocalMemoryStore::list())
                if (category.isEmpty() || m.category == category)
                    shown.push_back(cloudShapeOf(m));
            m_memories = std::move(shown);
            // The local list is read without a limit, so the note about a cut list must not linger
            // from an earlier load.
            m_truncatedAt.reset();
        } catch (...) {
            Logger::error(QStringLiteral("加载本机记忆失败"), kPanelTag, describeException(std::current_exception()));
            m_error = QStringLiteral("加载失败");
        }
        m_loading = false;
        rebuild();
        co_return;
    }
    const int limit = tabLimit(tab);
    std::optional<std::vector<CloudMemory>> result;
    try {
        result = co_await fetchForTab(tab);
    } catch (...) {
        Logger::error(QStringLiteral("加载记忆失败"), kPanelTag, describeException(std::current_exception()));
        result.reset();
    }
    // The pointer is tested first because m_generation belongs to the panel. A superseded load
    // leaves m_loading alone, since the newer one is responsible for clearing it.
    if (!self || g != m_generation)
        co_return;
    // On failure the old memories stay in m_memories, but rebuild() shows only the error until a
    // later load clears it.
    if (!result) {
        m_error = QStringLiteral("加载失败");
    } else {
        m_memories = std::move(*result);
        // A full window counts as cut: on tab 0, 100 memories set the note and 99 clear it.
        if (int(m_memories.size()) >= limit)
            m_truncatedAt = limit;
        else
            m_truncatedAt.reset();
    }
    m_loading = false;
    rebuild();
}

// Fetches the window again after a delete, so that a memory beyond the limit can move into the
// free place. It works quietly: no busy ring, and a failure keeps the present rows. Because it
// raises m_generation, it would make a running load drop its answer without clearing m_loading, so
// call it only when no load is running.
QCoro::Task<> AgentMemoryPanel::refillWindow()
{
    QPointer<AgentMemoryPanel> self(this);
    const quint64 g = ++m_generation;
    const int tab = m_tab;
    const int limit = tabLimit(tab);
    std::optional<std::vector<CloudMemory>> result;
    try {
        result = co_await fetchForTab(tab);
    } catch (...) {
        Logger::error(QStringLiteral("核对记忆窗口失败"), kPanelTag, describeException(std::current_exception()));
        co_return;
    }
    if (!self || g != m_generation || !result)
        co_return;
    m_memories = std::move(*result);
    if (int(m_memories.size()) >= limit)
        m_truncatedAt = limit;
    else
        m_truncatedAt.reset();
    rebuild();
}

// Asks, deletes, then updates the rows. The id is taken by value because the row whose button
// started this can be rebuilt away while the dialog or the request is open.
QCoro::Task<> AgentMemoryPanel::deleteMemory(QString id)
{
    QPointer<AgentMemoryPanel> self(this);
    const bool confirmed = co_await confirmAssetDelete(this, QStringLiteral("删除后不可恢复，确定要删除这条记忆吗？"));
    if (!confirmed || !self)
        co_return;
    bool ok = false;
    if (isLocalDataMode()) {
        try {
            ok = LocalMemoryStore::remove(id);
        } catch (...) {
            Logger::error(QStringLiteral("删除记忆失败"), QStringLiteral("AgentMemory"),
                          describeException(std::current_exception()));
        }
    } else {
        try {
            ok = co_await MemoryApi::remove(id);
        } catch (...) {
            Logger::error(QStringLiteral("删除记忆失败"), QStringLiteral("AgentMemory"),
                          describeException(std::current_exception()));
            ok = false;
        }
    }
    if (!self)
        co_return;
    // A local id that is no longer stored also ends here, since remove() answers false for it.
    if (!ok) {
        showErrorToast(this, QStringLiteral("删除失败"));
        co_return;
    }
    // Matches by id rather than position, because the list may have been replaced during the wait.
    // The row disappears without a new fetch.
    std::erase_if(m_memories, [&id](const CloudMemory &m) { return m.id == id; });
    rebuild();
    // A load still running may have read the list before the delete and would bring the memory
    // back; a new load() outdates it. Otherwise only a cut list needs refilling: with 100 shown
    // and one deleted, 99 remain although the backend may hold more.
    if (m_loading)
        co_await load();
    else if (m_truncatedAt)
        co_await refillWindow();
}

// Fills the profile line independently of the memory list. An answer without a profile hides the
// row, whereas a raised failure leaves it as it was.
QCoro::Task<> AgentMemoryPanel::loadSummary()
{
    QPointer<AgentMemoryPanel> self(this);
    try {
        if (isLocalDataMode()) {
            const UserProfile profile = UserProfile::load();
            m_summary = profileSummaryText(profile);
            m_summaryShown = true;
        } else {
            const std::optional<UserProfile> profile = co_await ProfileApi::get();
            if (!self)
                co_return;
            if (!profile) {
                m_summaryShown = false;
            } else {
                m_summary = profileSummaryText(*profile);
                m_summaryShown = true;
            }
        }
    } catch (...) {
        // Only a development note: the row stays as it was.
        Logger::debug(QStringLiteral("画像摘要加载失败: ") + describeException(std::current_exception()), kPanelTag);
        // Leaves without touching a member, because the panel may already be gone when the awaited
        // call throws.
        co_return;
    }
    if (self)
        rebuildSummary();
}

void AgentMemoryPanel::rebuildSummary()
{
    // takeAt() hands the layout item to the caller, so it is deleted here, while its widget is
    // owned by the row and has to be removed separately.
    while (QLayoutItem *item = m_summaryLine->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_summaryRow->setVisible(m_summaryShown);
    if (!m_summaryShown)
        return;
    m_summaryLine->addWidget(IconButton::mark(Glyph::person, 14, &AppPalette::textSecondary, m_summaryRow));
    const bool any = m_summary && !m_summary->isEmpty();
    auto *text = any ? assetText(QStringLiteral("我的画像：") + *m_summary, 12, 400, AssetTone::secondary, m_summaryRow)
                     : assetText(QStringLiteral("设置画像，让 AI 更懂你"), 12, 400, AssetTone::muted, m_summaryRow);
    text->setObjectName(QStringLiteral("memorySummaryText"));
    text->setMaxLines(1);
    m_summaryLine->addWidget(text, 1);
    m_summaryLine->addWidget(assetText(QStringLiteral("编辑"), 12, 500, AssetTone::primary, m_summaryRow));
}

// Draws the body from the current state, with the first match winning: an error, then an empty
// list, then the rows. An empty list says so only once loading has ended, so the text does not
// flash before the first answer.
void AgentMemoryPanel::rebuild()
{
    m_busy->setVisible(m_loading);
    m_refresh->setVisible(!m_loading);
    clearAssetLayout(m_body);
    QPointer<AgentMemoryPanel> self(this);
    if (m_error) {
        auto *text = assetText(*m_error, 12, 400, AssetTone::danger, m_bodyHost);
        text->setObjectName(QStringLiteral("memoryError"));
        m_body->addWidget(text);
        return;
    }
    if (m_memories.empty()) {
        if (!m_loading) {
            auto *none = assetText(QStringLiteral("暂无记忆"), 12, 400, AssetTone::muted, m_bodyHost);
            none->setObjectName(QStringLiteral("memoryNone"));
            m_body->addWidget(none);
        }
        return;
    }
    for (const CloudMemory &m : m_memories) {
        // The callback keeps its own copy of the id, since m refers into m_memories, which a later
        // load or delete changes.
        const QString id = m.id;
        m_body->addWidget(new MemoryPanelRow(m, [self, id] {
            if (!self)
                return;
            auto deleting = self->deleteMemory(id);
            Q_UNUSED(deleting);
        }, m_bodyHost));
    }
    // Reached only when there are rows, so the note does not appear under an empty or failed list.
    if (m_truncatedAt) {
        auto *note = assetText(QStringLiteral("仅显示置信度最高 %1 条").arg(*m_truncatedAt), 11, 400, AssetTone::muted,
                               m_bodyHost);
        note->setObjectName(QStringLiteral("memoryTruncated"));
        m_body->addWidget(note);
    }
}

} // namespace corvana

#include "moc_agent_memory_panel.cpp"
