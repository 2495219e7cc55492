/*
 * Shows reports, experience cards and raw materials as three tabs, and builds a tab's real widget
 * when it is first selected. ArtifactCardsTab keeps its state in members: load() changes them,
 * then rebuild() clears the body and lays it out again from them. Replies come later, so load()
 * stores one only if the tab still lives and no newer query has started. KnowledgeStandInPage
 * passes refreshes on to the tabs built so far, and puts the number of drafts into the second
 * tab's label.
 */
#include "app/agent/config/artifacts/knowledge_stand_in_page.h"

#include "app/agent/config/artifacts/artifact_card.h"
#include "app/agent/config/artifacts/artifact_repository.h"
#include "app/agent/config/artifacts/asset_views.h"
#include "app/agent/config/artifacts/experience_cards_tab.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/intake/raw_materials_tab.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/segmented_tabs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvana {

// Starts from the artifact's own JSON and adds the keys the card needs. A missing format equals
// neither literal, so nothing is written to "file" for it; format "excel" gives "xlsx".
Json artifactCardMap(const Artifact &artifact)
{
    Json card = artifact.toJson();
    card["artifact_id"] = json::toStd(artifact.id);
    const std::optional<QString> format = artifactFileFormat(artifact.kind);
    if (format == u"excel")
        card["file"] = "xlsx";
    else if (format == u"docx")
        card["file"] = "docx";
    return card;
}

// m_loading starts true in the class, so this first drawing shows the ring. Nothing is fetched
// until load() is called.
ArtifactCardsTab::ArtifactCardsTab(std::function<void()> onOpenRawMaterials, QWidget *parent)
    : QWidget(parent)
    , m_onOpenRawMaterials(std::move(onOpenRawMaterials))
{
    setObjectName(QStringLiteral("ArtifactCardsTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_body = new QWidget;
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 8);
    m_bodyColumn->setSpacing(8);
    column->addWidget(assetScroll(m_body, this), 1);
    rebuild();
}

// The filter must be set before load(), which copies m_clientId into its query. The task can be
// dropped because a QCoro task starts at once and runs on without its handle.
void ArtifactCardsTab::setClientFilter(std::optional<QString> clientId, std::optional<QString> clientName)
{
    m_clientId = std::move(clientId);
    m_clientName = std::move(clientName);
    auto loading = load();
    Q_UNUSED(loading);
}

// Fetches the first page, or with loadMore the next one. With 45 artifacts the offsets are 0, 20
// and 40, and with 45 held a further call returns without a query. The offset counts the items
// kept: if one of the second 20 was a repeat, 39 are held and the next offset is 39.
QCoro::Task<> ArtifactCardsTab::load(bool loadMore)
{
    if (!loadMore && isLocalDataMode()) {
        m_loading = false;
        m_localNotice = true;
        m_error.reset();
        rebuild();
        co_return;
    }
    if (loadMore && qint64(m_items.size()) >= m_total)
        co_return;
    // Both are taken before the wait. If a filter change starts query 6 while 5 is still out, the
    // reply to 5 finds m_generation at 6 and is dropped, so it cannot overwrite the newer list.
    QPointer<ArtifactCardsTab> self(this);
    const quint64 generation = ++m_generation;
    // A further page leaves m_loading alone, so the cards stay in view and the button alone shows
    // progress. A fresh load replaces the cards with the ring.
    if (loadMore) {
        m_loadingMore = true;
    } else {
        m_loading = true;
        m_loadingMore = false;
        m_localNotice = false;
        m_error.reset();
    }
    rebuild();
    ArtifactListQuery query;
    query.limit = 20;
    query.offset = loadMore ? int(m_items.size()) : 0;
    query.clientId = m_clientId;
    const std::optional<ArtifactPage> page = co_await ArtifactRepository::list(query);
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_loadingMore = false;
    // A failure keeps m_items, but rebuild() then shows the error instead of the cards, after a
    // failed further page too. The retry there starts again from the first page.
    if (!page) {
        m_error = QStringLiteral("加载失败，请稍后重试");
        rebuild();
        co_return;
    }
    if (loadMore) {
        // Items added between two queries shift the offsets, so a page can repeat what is already
        // held. Known ids are skipped, as are repeats within the page itself.
        QSet<QString> known;
        for (const Artifact &a : m_items)
            known.insert(a.id);
        for (const Artifact &a : page->items) {
            if (!known.contains(a.id)) {
                known.insert(a.id);
                m_items.push_back(a);
            }
        }
    } else {
        m_items = page->items;
    }
    m_total = page->total;
    rebuild();
}

// Draws the first state that applies: local notice, ring, error, then the list. The order matters
// because m_items can still hold an earlier result while a newer load runs or after it failed.
void ArtifactCardsTab::rebuild()
{
    clearAssetLayout(m_bodyColumn);
    QPointer<ArtifactCardsTab> self(this);
    if (m_localNotice) {
        m_bodyColumn->addWidget(new EmptyState(
            glyphIcon(Glyph::cloudOff), QStringLiteral("报告文档保存在云端空间"),
            QStringLiteral("当前为本地模式：AI 生成的报告保存在电脑的下载目录，不会出现在这里；\n截图与识别记录可在「素材原件」查看。\n登录云端空间后，报告与笔记会自动沉淀到这里"),
            QStringLiteral("查看素材原件"), [self] {
                if (self && self->m_onOpenRawMaterials)
                    self->m_onOpenRawMaterials();
            }, m_body));
        m_bodyColumn->addStretch();
        return;
    }
    if (m_loading) {
        m_bodyColumn->addWidget(new BusyRing(24, m_body), 1, Qt::AlignCenter);
        return;
    }
    if (m_error) {
        m_bodyColumn->addWidget(new ErrorState(*m_error, {}, [self] {
            if (!self)
                return;
            auto loading = self->load();
            Q_UNUSED(loading);
        }, m_body), 1);
        return;
    }
    // This row comes before the empty check, so a client without artifacts still gets the button
    // that clears the filter.
    if (m_clientId) {
        const QString chip = m_clientName && !m_clientName->isEmpty() ? QStringLiteral("客户：") + *m_clientName
                                                                       : QStringLiteral("仅看该客户的资产");
        auto *row = new QWidget(m_body);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(assetPill(chip, AssetTone::primary, 0.12, row));
        auto *clear = new CorvanaButton(QStringLiteral("清除客户筛选"), [self] {
            if (self)
                self->setClientFilter(std::nullopt, std::nullopt);
        }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, row);
        line->addWidget(clear);
        line->addStretch();
        m_bodyColumn->addWidget(row);
    }
    if (m_items.empty()) {
        m_bodyColumn->addWidget(new EmptyState(glyphIcon(Glyph::document), QStringLiteral("暂无内容"),
                                               m_clientId ? QStringLiteral("没有符合当前筛选条件的资产，可清除筛选或搜索词后再看")
                                                          : QStringLiteral("Agent 生成的报告、演示和任务笔记会自动沉淀到这里"),
                                               {}, {}, m_body));
        m_bodyColumn->addStretch();
        return;
    }
    for (const Artifact &artifact : m_items) {
        auto *card = new ArtifactCard(artifactCardMap(artifact));
        m_bodyColumn->addWidget(new CorvanaCard(card, CorvanaCardVariant::defaultCard, {}, false, m_body));
    }
    if (qint64(m_items.size()) < m_total) {
        auto *more = new CorvanaButton(QStringLiteral("加载更多"), [self] {
            if (!self)
                return;
            auto loading = self->load(true);
            Q_UNUSED(loading);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_body);
        more->setLoading(m_loadingMore);
        m_bodyColumn->addWidget(more, 0, Qt::AlignHCenter);
    }
    m_bodyColumn->addStretch();
}

// The three blank pages make stack index and tab index agree from the start. selectTab(0) uses
// both m_tabs and m_stack, so it has to follow their creation.
KnowledgeStandInPage::KnowledgeStandInPage(QWidget *parent)
    : SectionPage(parent)
{
    setObjectName(QStringLiteral("KnowledgeStandInPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    QPointer<KnowledgeStandInPage> self(this);
    m_tabs = new SegmentedTabs({QStringLiteral("报告文档"), QStringLiteral("实战经验"), QStringLiteral("素材原件")}, 0,
                               [self](int i) {
                                   if (self)
                                       self->selectTab(i);
                               },
                               std::nullopt, CorvanaTabVariant::pill, this);
    m_tabs->setObjectName(QStringLiteral("knowledgeTabs"));
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(m_tabs);
    tabRow->addStretch();
    column->addLayout(tabRow);
    setHeaderWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    for (int i = 0; i < 3; ++i)
        m_stack->addWidget(new QWidget);
    column->addWidget(m_stack, 1);
    selectTab(0);
    whenSpaceApplied(this, [this] {
        auto counting = refreshDraftCount();
        Q_UNUSED(counting);
    });
}

// Deleting a blank page takes it out of the stack, so inserting at the same index restores the
// order: for index 1 the stack shrinks to two pages and the new tab goes between them. Later calls
// find the pointer set and just switch.
void KnowledgeStandInPage::selectTab(int index)
{
    m_tabIndex = index;
    QPointer<KnowledgeStandInPage> self(this);
    const auto toRaw = [self] {
        if (self)
            self->selectTab(2);
    };
    if (index == 0 && !m_artifacts) {
        m_artifacts = new ArtifactCardsTab(toRaw);
        delete m_stack->widget(0);
        m_stack->insertWidget(0, m_artifacts);
        // Built with the page, before the entered space may be applied: a
        // local space's tab must see its mode and send nothing.
        whenSpaceApplied(m_artifacts, [tab = m_artifacts] {
            auto loading = tab->load();
            Q_UNUSED(loading);
        });
    } else if (index == 1 && !m_experience) {
        ExperienceCardsTab::Hooks hooks;
        hooks.onChanged = [self] {
            if (!self)
                return;
            auto counting = self->refreshDraftCount();
            Q_UNUSED(counting);
        };
        hooks.onOpenRawMaterials = toRaw;
        m_experience = new ExperienceCardsTab(hooks);
        delete m_stack->widget(1);
        m_stack->insertWidget(1, m_experience);
    } else if (index == 2 && !m_raw) {
        m_raw = new RawMaterialsTab;
        delete m_stack->widget(2);
        m_stack->insertWidget(2, m_raw);
        // The tab starts in its loading state and loads only when asked, from
        // the entered space's store.
        whenSpaceApplied(m_raw, [tab = m_raw] { tab->refresh(); });
    }
    m_stack->setCurrentIndex(index);
    m_tabs->setSelectedIndex(index);
    if (index == 1) {
        whenSpaceApplied(this, [this] {
            auto counting = refreshDraftCount();
            Q_UNUSED(counting);
        });
    }
}

// A count of 0 gives the plain label; a count of 3 adds "·3" to it.
void KnowledgeStandInPage::updateLabels()
{
    m_tabs->setLabels({QStringLiteral("报告文档"),
                       m_draftCount < 1 ? QStringLiteral("实战经验")
                                        : QStringLiteral("实战经验 ·") + QString::number(m_draftCount),
                       QStringLiteral("素材原件")});
}

// Asks for a single draft because only the page's total is used. Local mode sends no query and
// resets the count.
QCoro::Task<> KnowledgeStandInPage::refreshDraftCount()
{
    if (isLocalDataMode()) {
        m_draftCount = 0;
        updateLabels();
        co_return;
    }
    QPointer<KnowledgeStandInPage> self(this);
    ExperienceCardQuery query;
    query.limit = 1;
    query.stage = QStringLiteral("draft");
    const std::optional<ExperienceCardPage> page = co_await ExperienceCardRepository::list(query);
    // The mode is read again since it may have changed during the wait. A failed query leaves the
    // last count in place.
    if (!self || !page || isLocalDataMode())
        co_return;
    m_draftCount = page->total;
    updateLabels();
}

void KnowledgeStandInPage::refreshOnShow()
{
    // Selected from the sidebar while the entered space is still being applied.
    whenSpaceApplied(this, [this] { refreshLists(); });
}

// Tabs not opened yet are null and are skipped.
void KnowledgeStandInPage::refreshLists()
{
    if (m_artifacts) {
        auto loading = m_artifacts->load();
        Q_UNUSED(loading);
    }
    if (m_experience) {
        auto loading = m_experience->load();
        Q_UNUSED(loading);
    }
    if (m_raw)
        m_raw->refresh();
    auto counting = refreshDraftCount();
    Q_UNUSED(counting);
}

void KnowledgeStandInPage::reload(bool)
{
    refreshOnShow();
}

// Any other target is answered with false and changes nothing. selectTab(0) must run first,
// because it creates m_artifacts, which is used unchecked below. An empty id becomes no filter at
// all, and the reply does not wait for the load.
void KnowledgeStandInPage::open(const SectionRequest &request)
{
    if (request.target != section_target::clientAssets) {
        if (request.reply)
            request.reply(false);
        return;
    }
    selectTab(0);
    const QString id = request.args.value(QStringLiteral("first")).toString();
    const QString name = request.args.value(QStringLiteral("second")).toString();
    m_artifacts->setClientFilter(id.isEmpty() ? std::nullopt : std::optional<QString>(id),
                                 name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    if (request.reply)
        request.reply(true);
}

} // namespace corvana

#include "moc_knowledge_stand_in_page.cpp"
