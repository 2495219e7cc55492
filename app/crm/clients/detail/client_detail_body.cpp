#include "app/crm/clients/detail/client_detail_body.h"

#include "app/core/feature_flags.h"
#include "app/crm/clients/detail/client_detail_page.h"
#include "app/crm/clients/forms/chip_flow_layout.h"
#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/collapsible_text.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/load_more_trigger.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

StyledLabel *plainText(const QString &text, int size, QColor AppPalette::*role, QWidget *parent = nullptr)
{
    auto *label = new StyledLabel(text, [size, role](const AppPalette &p) { return textStyle(size, QFont::Normal, p.*role); },
                                  parent);
    label->setObjectName(QStringLiteral("plainPanelText"));
    label->setWordWrap(true);
    return label;
}

// A centred message with an optional action, as every empty and failed view shows.
QWidget *messageView(Glyph icon, const QString &title, const QString &detail, const QString &action,
                     std::function<void()> onAction)
{
    auto *view = new EmptyState(glyphIcon(icon), title, detail, action, std::move(onAction));
    view->setObjectName(QStringLiteral("plainPanelMessage"));
    view->setProperty("message", title);
    return view;
}

QScrollArea *scrolling(QWidget *inner)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(inner);
    return area;
}

QString titleOf(const Json &item)
{
    const auto title = json::stringAt(item, "title");
    if (title && !title->isEmpty())
        return *title;
    const auto name = json::stringAt(item, "name");
    return name ? *name : json::stringAt(item, "id").value_or(QString());
}

} // namespace

// ---------------------------------------------------------------- body

ClientDetailBody::ClientDetailBody(ContactsSection *contacts, QWidget *dealsPanel, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_contacts(contacts)
    , m_dealsPanel(dealsPanel)
{
    setObjectName(QStringLiteral("clientDetailBody"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    contacts->setParent(this);
    contacts->setFixedWidth(ContactsSection::columnWidth);
    m_row->addWidget(contacts);
    m_row->addWidget(new DividerLine(Qt::Vertical, this));
    dealsPanel->setParent(this);
    m_row->addWidget(dealsPanel, 1);
}

void ClientDetailBody::replaceDealsPanel(QWidget *panel)
{
    if (m_dealsPanel) {
        m_row->removeWidget(m_dealsPanel);
        m_dealsPanel->deleteLater();
    }
    m_dealsPanel = panel;
    panel->setParent(this);
    m_row->addWidget(panel, 1);
}

// ---------------------------------------------------------------- plain deals panel

PlainDealsPanel::PlainDealsPanel(ClientDetailPage &page, QWidget *parent)
    : QWidget(parent)
    , m_page(&page)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("plainDealsPanel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    refresh();
}

SegmentedTabs *PlainDealsPanel::tabs() const
{
    return m_content ? m_content->findChild<SegmentedTabs *>() : nullptr;
}

void PlainDealsPanel::refresh()
{
    if (!m_page)
        return;
    ClientDetailPage &page = *m_page;
    // The old content may be running the tap that led here: it goes later.
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<ClientDetailPage> pageGuard(&page);
    const ClientDealsState &deals = page.deals();
    if (deals.loading) {
        m_shown = Shown::loading;
        column->addWidget(new SkeletonList(content));
        column->addStretch();
    } else if (deals.error) {
        m_shown = Shown::error;
        column->addWidget(messageView(Glyph::cloudOff, *deals.error, {}, QStringLiteral("重试"), [pageGuard] {
            if (pageGuard) {
                auto loading = pageGuard->loadClientProjects();
                Q_UNUSED(loading);
            }
        }), 1);
    } else {
        const int selected = page.assetsView() ? 2 : (page.contractsView() ? 1 : 0);
        auto *tabs = new SegmentedTabs({QStringLiteral("商机"), QStringLiteral("合同"), QStringLiteral("资产")}, selected,
                                       [pageGuard](int index) {
                                           if (!pageGuard)
                                               return;
                                           if (index == 0)
                                               pageGuard->showDealsView();
                                           else if (index == 1)
                                               pageGuard->showContractsView();
                                           else
                                               pageGuard->showAssetsView();
                                       },
                                       QList<int>{int(deals.items.size()), int(page.contracts().items.size()),
                                                  int(page.assets().total)},
                                       CorvanaTabVariant::pill, content);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(16, 12, 16, 12);
        bar->addWidget(tabs);
        bar->addStretch();
        column->addLayout(bar);
        column->addWidget(new DividerLine(Qt::Horizontal, content));
        QWidget *view = nullptr;
        if (page.assetsView()) {
            m_shown = Shown::assets;
            view = buildAssets();
        } else if (page.contractsView()) {
            m_shown = Shown::contracts;
            view = buildContracts();
        } else {
            m_shown = Shown::deals;
            view = buildDeals();
        }
        column->addWidget(view, 1);
    }
    m_content = content;
    m_column->addWidget(content, 1);
}

QWidget *PlainDealsPanel::buildDeals()
{
    ClientDetailPage &page = *m_page;
    QPointer<ClientDetailPage> pageGuard(&page);
    const ClientDealsState &deals = page.deals();
    if (deals.items.empty())
        return messageView(Glyph::folder, QStringLiteral("暂无商机"), {}, {}, {});
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *strip = new QWidget(view);
    strip->setObjectName(QStringLiteral("dealButtons"));
    auto *flow = new ChipFlowLayout(strip, 8);
    for (int i = 0; i < int(deals.items.size()); ++i) {
        const bool current = deals.selected && i == deals.selectedIndex;
        auto *button = new CorvanaButton(deals.items[size_t(i)].name, [pageGuard, i] {
            if (pageGuard)
                pageGuard->selectDeal(i);
        }, current ? CorvanaButtonVariant::primary : CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        flow->addWidget(button);
    }
    column->addWidget(strip);

    const ClientFollowupsState &followups = page.followups();
    if (followups.items.empty()) {
        if (followups.error) {
            column->addWidget(messageView(Glyph::errorOutline, *followups.error, {}, QStringLiteral("重试"), [pageGuard] {
                if (pageGuard) {
                    auto loading = pageGuard->loadProjectFollowups();
                    Q_UNUSED(loading);
                }
            }), 1);
        } else if (followups.loading) {
            auto *ring = new BusyRing(24, view);
            column->addWidget(ring, 1, Qt::AlignCenter);
        } else {
            column->addWidget(messageView(Glyph::inbox, QStringLiteral("该商机暂无跟进记录"), {}, {}, {}), 1);
        }
        return view;
    }
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    for (const Followup &f : followups.items) {
        auto *row = new QWidget(list);
        row->setObjectName(QStringLiteral("followupRow"));
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(2);
        rowColumn->addWidget(plainText(formatLocalDateTime(f.createdAt), 12, &AppPalette::textTertiary, row));
        const QString summary = f.summary && !f.summary->isEmpty() ? *f.summary : QStringLiteral("（无内容）");
        auto *text = new CollapsibleText(summary, [](const AppPalette &p) {
            return textStyle(13, QFont::Normal, p.textPrimary);
        }, row);
        text->setObjectName(QStringLiteral("followupSummary"));
        rowColumn->addWidget(text);
        rows->addWidget(row);
    }
    rows->addStretch();
    LoadMoreTrigger::Inputs more;
    more.count = int(followups.items.size());
    more.hasMore = followups.hasMore;
    more.loading = followups.loadingMore;
    column->addWidget(new LoadMoreTrigger(more, scrolling(list)), 1);
    return view;
}

QWidget *PlainDealsPanel::buildContracts()
{
    ClientDetailPage &page = *m_page;
    QPointer<ClientDetailPage> pageGuard(&page);
    const ClientContractsState &contracts = page.contracts();
    if (contracts.loading) {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new SkeletonList(holder));
        column->addStretch();
        return holder;
    }
    if (contracts.error) {
        return messageView(Glyph::errorOutline, *contracts.error, {}, QStringLiteral("重试"), [pageGuard] {
            if (pageGuard)
                pageGuard->showContractsView();
        });
    }
    if (contracts.items.empty())
        return messageView(Glyph::document, QStringLiteral("暂无合同"), {}, {}, {});
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 12, 16, 12);
    for (const Json &c : contracts.items)
        rows->addWidget(plainText(titleOf(c), 13, &AppPalette::textPrimary, list));
    rows->addStretch();
    return scrolling(list);
}

QWidget *PlainDealsPanel::buildAssets()
{
    ClientDetailPage &page = *m_page;
    QPointer<ClientDetailPage> pageGuard(&page);
    const ClientAssetsState &assets = page.assets();
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    if (isLocalDataMode())
        column->addWidget(plainText(QStringLiteral("资产与经验保存在云端空间"), 12, &AppPalette::textSecondary, view));
    if (assets.loading) {
        column->addWidget(new BusyRing(24, view), 1, Qt::AlignCenter);
    } else if (assets.error) {
        column->addWidget(messageView(Glyph::errorOutline, *assets.error, {}, QStringLiteral("重试"), [pageGuard] {
            if (pageGuard) {
                auto loading = pageGuard->loadClientAssets();
                Q_UNUSED(loading);
            }
        }), 1);
    } else if (assets.artifacts.empty() && assets.experienceCards.empty()) {
        column->addWidget(messageView(Glyph::inventory, QStringLiteral("暂无关联资产与经验"),
                                      QStringLiteral("通过 AI 助理生成交付物或确认经验卡后，会在这里展示"), {}, {}),
                          1);
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        for (const auto &[title, items] : {std::pair{QStringLiteral("交付物"), &assets.artifacts},
                                           std::pair{QStringLiteral("经验"), &assets.experienceCards}}) {
            if (items->empty())
                continue;
            rows->addWidget(plainText(title, 12, &AppPalette::textSecondary, list));
            for (const Json &item : *items)
                rows->addWidget(plainText(titleOf(item), 13, &AppPalette::textPrimary, list));
            rows->addSpacing(8);
        }
        rows->addStretch();
        column->addWidget(scrolling(list), 1);
    }
    return view;
}

QStringList PlainDealsPanel::dealLabels() const
{
    QStringList out;
    if (auto *strip = m_content ? m_content->findChild<QWidget *>(QStringLiteral("dealButtons")) : nullptr) {
        for (auto *b : strip->findChildren<CorvanaButton *>())
            out.append(b->label());
    }
    return out;
}

QStringList PlainDealsPanel::followupTexts() const
{
    QStringList out;
    if (m_content) {
        for (auto *t : m_content->findChildren<CollapsibleText *>(QStringLiteral("followupSummary")))
            out.append(t->text());
    }
    return out;
}

QStringList PlainDealsPanel::messages() const
{
    QStringList out;
    if (m_content) {
        for (auto *m : m_content->findChildren<EmptyState *>(QStringLiteral("plainPanelMessage")))
            out.append(m->property("message").toString());
        for (auto *t : m_content->findChildren<StyledLabel *>(QStringLiteral("plainPanelText")))
            out.append(t->plainText());
    }
    return out;
}

} // namespace corvana
