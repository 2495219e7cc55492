/*
 * Lays out the client page below its top bar and builds the widgets of the contracts and assets
 * tabs. Both tab builders read the page's state once and return a fresh widget without a parent,
 * so a later state change shows only after they are called again. An installed area can replace
 * the plain views through a shell slot or a factory. Retry buttons hold the page by a QPointer,
 * since the widget may still be around when the page is gone.
 */
#include "app/crm/clients/detail/client_detail_body.h"

#include "app/crm/clients/detail/client_assets_loader.h"

#include "app/core/feature_flags.h"
#include "app/crm/clients/detail/client_detail_page.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/crm/contacts/widgets/contacts_section.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/collapsible_text.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/segmented_tabs.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The colour is passed as a pointer to a palette member and looked up when the style function
// runs, so the label follows whichever palette it is given then.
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
    // QScrollArea takes ownership of the inner widget, so the caller has one pointer left to
    // place.
    auto *area = verticalScrollArea();
    area->setWidget(inner);
    return area;
}

QString titleOf(const Json &item)
{
    // An empty title counts as missing, while a name is taken once it is present. For example,
    // title "" with name "Plan" shows "Plan", and an item with neither shows its id.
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
    // Both widgets are dereferenced here and must not be null. They are reparented to the body,
    // which then owns them. The contacts column keeps its fixed width and the stretch of 1 gives
    // the deals panel the remaining space.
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

// ---------------------------------------------------------------- contracts and assets

QWidget *clientContractsView(ClientDetailPage &page)
{
    QPointer<ClientDetailPage> pageGuard(&page);
    const ClientContractsState &contracts = page.contracts();
    // The order of these checks matters. Loading wins over everything, then the contract area's
    // block gets its chance, even after a failure, and the plain error, empty and count views
    // follow only if no block was built.
    if (contracts.loading) {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new SkeletonList(holder));
        column->addStretch();
        return holder;
    }
    if (const auto block = ShellRegistry::instance().slot<AreaSlot::clientContractsBlock>()) {
        if (QWidget *built = block(page))
            return built;
    }
    if (contracts.error) {
        // The retry goes through showContractsView, which starts a new load because a failed one
        // leaves the loaded flag false.
        return messageView(Glyph::errorOutline, *contracts.error, {}, QStringLiteral("重试"), [pageGuard] {
            if (pageGuard)
                pageGuard->showContractsView();
        });
    }
    if (contracts.items.empty())
        return messageView(Glyph::document, QStringLiteral("暂无合同"), {}, {}, {});
    return messageView(Glyph::document, QStringLiteral("共 %1 份合同").arg(contracts.items.size()), {}, {}, {});
}

QWidget *clientAssetsView(ClientDetailPage &page)
{
    QPointer<ClientDetailPage> pageGuard(&page);
    const ClientAssetsState &assets = page.assets();
    // The installed view receives the loading flag and the error too, so it has to draw those
    // states itself; none of the plain code below runs.
    if (const ClientAssetsViewFactory &factory = clientAssetsViewFactory()) {
        return factory(assets.artifacts, assets.experienceCards, assets.loading, assets.error, [pageGuard] {
            if (pageGuard) {
                auto loading = pageGuard->loadClientAssets();
                Q_UNUSED(loading);
            }
        });
    }
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    if (isLocalDataMode())
        column->addWidget(plainText(QStringLiteral("资产与经验保存在云端空间"), 12, &AppPalette::textSecondary, view));
    // A failed reload may leave older items in the state. Testing the error before the lists means
    // the message is shown instead of them.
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
        // The pairs carry pointers to the page's vectors, so the lists are not copied. With two
        // artifacts and no experience cards this yields one heading and two rows, as an empty
        // group is skipped with its heading.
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

} // namespace corvana

#include "moc_client_detail_body.cpp"
