/*
 * Shows three tabs in a stacked widget under a segmented bar and builds the real content of a tab
 * the first time selectTab reaches it. Until then an empty placeholder holds the slot, so one
 * number serves as tab index, stack index and entry in the visited set. refreshOnShow and reload
 * both lead to refreshAll, which loads again just the tabs built so far and recounts the drafts
 * for the middle label. open answers a section request by switching to the first tab and setting
 * its client filter.
 */
#include "app/agent/assets/knowledge_page.h"

#include "app/agent/assets/artifact_list_tab.h"
#include "app/agent/assets/experience_cards_tab.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/intake/raw_materials_tab.h"
#include "app/ui_kit/segmented_tabs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvana {

KnowledgePage::KnowledgePage(QWidget *parent)
    : SectionPage(parent)
{
    setObjectName(QStringLiteral("KnowledgePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    QPointer<KnowledgePage> self(this);
    // The callback goes through a QPointer, so a tap that arrives after the page is destroyed does
    // nothing.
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
    // One placeholder per tab lets selectTab address a slot by its index before the tab in it
    // exists.
    for (int i = 0; i < 3; ++i)
        m_stack->addWidget(new QWidget);
    column->addWidget(m_stack, 1);
    // Has to come after m_tabs and m_stack are set, since selectTab uses both; it also builds the
    // first tab, so m_artifacts is set from here on.
    selectTab(0);
    whenSpaceApplied(this, [this] {
        auto counting = refreshDraftCount();
        Q_UNUSED(counting);
    });
}

void KnowledgePage::selectTab(int index)
{
    m_tabIndex = index;
    m_visited.insert(index);
    QPointer<KnowledgePage> self(this);
    const auto toRaw = [self] {
        if (self)
            self->selectTab(2);
    };
    if (index == 0 && !m_artifacts) {
        m_artifacts = new ArtifactListTab(toRaw);
        // Deleting the placeholder takes it out of the stack and moves later slots down, and the
        // insert at the same index restores them. For index 1, [A, p1, p2] becomes [A, p2] and
        // then [A, new, p2].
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
    // Set after the swap, because deleting a placeholder can change the stack's current widget.
    m_stack->setCurrentIndex(index);
    m_tabs->setSelectedIndex(index);
    // Runs at each selection of this tab, not just the one that builds it, so the label catches up
    // with drafts made elsewhere.
    if (index == 1) {
        whenSpaceApplied(this, [this] {
            auto counting = refreshDraftCount();
            Q_UNUSED(counting);
        });
    }
}

void KnowledgePage::updateLabels()
{
    // A count of 0 gives the plain label, and a count of 3 gives "实战经验 ·3".
    m_tabs->setLabels({QStringLiteral("报告文档"),
                       m_draftCount < 1 ? QStringLiteral("实战经验")
                                        : QStringLiteral("实战经验 ·") + QString::number(m_draftCount),
                       QStringLiteral("素材原件")});
}

QCoro::Task<> KnowledgePage::refreshDraftCount()
{
    if (isLocalDataMode()) {
        m_draftCount = 0;
        updateLabels();
        co_return;
    }
    QPointer<KnowledgePage> self(this);
    ExperienceCardQuery query;
    // Only the total of the answer is used, so one card per page is enough.
    query.limit = 1;
    query.stage = QStringLiteral("draft");
    const std::optional<ExperienceCardPage> page = co_await ExperienceCardRepository::list(query);
    // The page may be gone or the data mode may have changed during the wait. A failed request
    // leaves the last count on the label instead of showing zero.
    if (!self || !page || isLocalDataMode())
        co_return;
    m_draftCount = page->total;
    updateLabels();
}

void KnowledgePage::refreshOnShow()
{
    // Selected from the sidebar while the entered space is still being applied.
    whenSpaceApplied(this, [this] { refreshAll(); });
}

void KnowledgePage::refreshAll()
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

void KnowledgePage::reload(bool)
{
    refreshOnShow();
}

void KnowledgePage::open(const SectionRequest &request)
{
    if (request.target != section_target::clientAssets) {
        if (request.reply)
            request.reply(false);
        return;
    }
    selectTab(0);
    const QString id = request.args.value(QStringLiteral("first")).toString();
    const QString name = request.args.value(QStringLiteral("second")).toString();
    // An empty or absent argument becomes nullopt, so a request without a client passes no filter
    // values and replaces those of an earlier request.
    m_artifacts->setClientFilter(id.isEmpty() ? std::nullopt : std::optional<QString>(id),
                                 name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    if (request.reply)
        request.reply(true);
}

} // namespace corvana

#include "moc_knowledge_page.cpp"
