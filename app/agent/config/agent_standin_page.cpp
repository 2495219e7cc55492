#include "app/agent/config/agent_standin_page.h"

#include "app/agent/config/models/agent_model_selector.h"
#include "app/agent/config/partners/agent_settings_flow.h"
#include "app/agent/config/partners/autonomy_widgets.h"
#include "app/agent/config/partners/partner_api.h"
#include "app/agent/config/partners/partner_avatar.h"
#include "app/agent/config/partners/partner_detail_cache.h"
#include "app/agent/config/partners/partner_list_model.h"
#include "app/core/feature_flags.h"
#include "app/core/mode_changes.h"
#include "app/core/revision_notifier.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString refreshFailed = QStringLiteral("刷新搭档列表失败，请稍后重试");

} // namespace

AgentStandinPage::AgentStandinPage(QWidget *parent)
    : SectionPage(parent)
    , m_cache(new PartnerDetailCache({}, this))
    , m_partners(new PartnerListModel(m_cache, {}, this))
    , m_flow(new AgentSettingsFlow(this, {}, this))
{
    setObjectName(QStringLiteral("agent_standin_page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    // Styled labels follow a live palette switch; a plain label keeps its first colours.
    auto *title = new StyledLabel(QStringLiteral("AI 助理"),
                                  [](const AppPalette &p) { return AppTextStyles::title(p); }, this);
    titleRow->addWidget(title);
    titleRow->addSpacing(16);
    m_chips = new WorkspaceHeaderChips(
        {}, [this](AgentPermissionMode mode) { auto changing = m_flow->changePermission(mode); }, {}, this);
    titleRow->addWidget(m_chips, 1);
    column->addLayout(titleRow);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_permission = new PermissionModeSelector(
        {}, [this](AgentPermissionMode mode) { auto changing = m_flow->changePermission(mode); }, this);
    toolbar->addWidget(m_permission);
    m_model = new AgentModelSelector(true, this);
    toolbar->addWidget(m_model);
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    auto *listColumn = new QVBoxLayout;
    auto *listTitle = new StyledLabel(QStringLiteral("搭档"),
                                      [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, this);
    listColumn->addWidget(listTitle);
    m_status = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    m_status->setObjectName(QStringLiteral("agent_partner_status"));
    m_status->setWordWrap(true);
    listColumn->addWidget(m_status);
    m_retry = new CorvanaButton(QStringLiteral("重试"), [this] { auto refreshing = refreshPartners(); },
                                CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    m_retry->setObjectName(QStringLiteral("agent_partner_retry"));
    listColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(300);
    listColumn->addWidget(scroll, 1);
    body->addLayout(listColumn, 0);

    m_panel = new AgentBehaviourPanel({}, [this](AgentSettings next) { auto saving = m_flow->saveFromPanel(next); },
                                      false, true);
    auto *card = new CorvanaCard(m_panel, CorvanaCardVariant::defaultCard, {}, false, this);
    auto *panelColumn = new QVBoxLayout;
    if (const auto entry = ShellRegistry::instance().slot<AreaSlot::localAgentEntry>()) {
        m_localEntry = entry(this);
        m_localEntry->setVisible(isLocalAgentMode());
        panelColumn->addWidget(m_localEntry);
        // The window and its pages are built before the entered space's mode is applied.
        connect(&modeChanged(), &RevisionNotifier::changed, m_localEntry,
                [entry = m_localEntry] { entry->setVisible(isLocalAgentMode()); });
    }
    panelColumn->addWidget(card);
    panelColumn->addStretch(1);
    body->addLayout(panelColumn, 1);
    column->addLayout(body, 1);

    connect(m_partners, &PartnerListModel::changed, this, &AgentStandinPage::rebuildList);
    connect(m_flow, &AgentSettingsFlow::changed, this, &AgentStandinPage::showSettings);
    showSettings();
    m_loading = true;
    rebuildList();
    // The space's partners: asked for once its tenant is in the session.
    whenSpaceApplied(this, [this] { auto refreshing = refreshPartners(); });
}

AgentStandinPage::~AgentStandinPage()
{
    m_partners->dispose();
}

void AgentStandinPage::refreshOnShow()
{
    if (m_localEntry)
        m_localEntry->setVisible(isLocalAgentMode());
    auto refreshing = refreshPartners();
}

QCoro::Task<> AgentStandinPage::refreshPartners()
{
    QPointer<AgentStandinPage> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    rebuildList();
    auto listing = listPartners();
    std::optional<std::vector<Partner>> list = co_await listing;
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_failed = !list;
    if (!list) {
        showErrorToast(this, refreshFailed);
        rebuildList();
        co_return;
    }
    m_partners->setPartners(std::move(*list));
    if (m_selected.isEmpty() || !m_partners->partner(m_selected)) {
        for (const Partner &p : m_partners->partners()) {
            if (!p.is_archived) {
                selectPartner(p.id);
                break;
            }
        }
    }
}

void AgentStandinPage::selectPartner(const QString &id)
{
    m_selected = id;
    rebuildList();
    auto loading = m_flow->load(id);
}

void AgentStandinPage::rebuildList()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto &partners = m_partners->partners();
    if (m_loading && partners.empty())
        m_status->setText(QStringLiteral("加载中…"));
    else if (m_failed)
        m_status->setText(refreshFailed);
    else if (partners.empty())
        m_status->setText(QStringLiteral("暂无搭档"));
    else
        m_status->clear();
    m_status->setHidden(m_status->text().isEmpty());
    m_retry->setVisible(m_failed);

    // Pinned first, archived partners listed apart at the end.
    std::vector<const Partner *> ordered;
    for (const Partner &p : partners)
        if (p.is_pinned && !p.is_archived)
            ordered.push_back(&p);
    for (const Partner &p : partners)
        if (!p.is_pinned && !p.is_archived)
            ordered.push_back(&p);
    for (const Partner *p : ordered) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        line->addWidget(new PartnerAvatar(*p, 28, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *nameRow = new QHBoxLayout;
        const int weight = p->id == m_selected ? QFont::DemiBold : QFont::Normal;
        auto *name = new StyledLabel(p->display_name,
                                     [weight](const AppPalette &palette) { return textStyle(14, weight, palette.textPrimary); },
                                     row);
        nameRow->addWidget(name);
        if (p->isEnhanced())
            nameRow->addWidget(new StatusBadge(QStringLiteral("增强"), CorvanaBadgeType::info, CorvanaBadgeVariant::subtle, row));
        nameRow->addStretch(1);
        texts->addLayout(nameRow);
        if (p->last_message_at) {
            auto *when = new StyledLabel(formatRelativeTime(*p->last_message_at),
                                         [](const AppPalette &palette) { return AppTextStyles::caption(palette); }, row);
            texts->addWidget(when);
        }
        line->addLayout(texts, 1);
        const QString id = p->id;
        auto *pin = new IconButton(Glyph::star, 16, p->is_pinned ? &AppPalette::accent : &AppPalette::textTertiary, row);
        pin->setToolTip(p->is_pinned ? QStringLiteral("取消固定") : QStringLiteral("固定"));
        pin->setOnTap([this, id] { m_partners->togglePin(id); });
        line->addWidget(pin);
        auto *card = new CorvanaCard(row, CorvanaCardVariant::interactive, [this, id] { selectPartner(id); },
                                     p->id == m_selected);
        card->setObjectName(QStringLiteral("agent_partner_row_") + id);
        m_rows->addWidget(card);
    }
    m_rows->addStretch(1);
}

void AgentStandinPage::showSettings()
{
    const AgentSettings &s = m_flow->settings();
    m_panel->setState(s, m_flow->settingsSaving(), m_flow->trustAutoAllowed());
    WorkspaceHeaderChips::State chips;
    chips.settings = s;
    chips.saving = m_flow->settingsSaving();
    chips.trustAllowed = m_flow->trustAutoAllowed();
    m_chips->setState(chips);
    PermissionModeSelector::State sel;
    sel.level = s.auto_mode;
    sel.enabled = !m_flow->settingsSaving();
    sel.trustAllowed = m_flow->trustAutoAllowed();
    sel.localMode = isLocalDataMode();
    m_permission->setState(sel);
}

} // namespace corvana

#include "moc_agent_standin_page.cpp"
