/*
 * Shows the client page's top bar and the quotation dialog opened from it. The constructor creates
 * the labels empty and finishes with setClient, which is also the path for later updates, so text
 * and badge are filled in one place. Button taps go to the callbacks in Actions, except the
 * quotation button, which opens the dialog for the client held at that moment. The dialog's
 * content comes from a shell slot, and its show coroutine ends when the route is answered.
 */
#include "app/crm/clients/detail/client_detail_header.h"

#include "app/crm/clients/detail/client_profile_column.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

IconButton *barButton(Glyph glyph, const QString &tip, std::function<void()> onTap, QColor AppPalette::*role,
                      QWidget *parent)
{
    // An icon has no text of its own, so the tip doubles as the accessible name for screen
    // readers.
    auto *button = new IconButton(glyph, 18, role, parent);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setOnTap(std::move(onTap));
    return button;
}

} // namespace

ClientDetailHeader::ClientDetailHeader(Client client, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_client(std::move(client))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("clientDetailHeader"));
    auto *row = new QHBoxLayout(this);
    // The bottom margin is one pixel larger than the top because paintEvent draws a line in the
    // last pixel row: 9 minus 1 leaves the same 8 pixels of space.
    row->setContentsMargins(8, 8, 8, 9);
    row->setSpacing(8);
    m_back = barButton(Glyph::arrowBack, QStringLiteral("返回"), [this] {
        if (m_actions.back)
            m_actions.back();
    }, &AppPalette::textPrimary, this);
    row->addWidget(m_back);

    auto *titles = new QWidget(this);
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    m_title = new StyledLabel({}, [](const AppPalette &p) { return textStyle(16, QFont::Bold, p.textPrimary); }, titles);
    m_title->setMaxLines(1);
    m_subtitle = new StyledLabel({}, [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.textSecondary); },
                                 titles);
    m_subtitle->setMaxLines(1);
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(m_subtitle);
    row->addWidget(titles, 1);

    m_badgeSlot = new QWidget(this);
    auto *badgeRow = new QHBoxLayout(m_badgeSlot);
    badgeRow->setContentsMargins(0, 0, 4, 0);
    row->addWidget(m_badgeSlot);
    m_quotations = barButton(Glyph::receipt, QStringLiteral("报价单"), [this] {
        // show is a coroutine that takes the client and the callback by value, so the open dialog
        // keeps its own copies even if setClient replaces the header's. Dropping the task does not
        // stop it.
        auto showing = ClientQuotationsDialog::show(this, m_client, m_actions.onQuotationsChanged);
        Q_UNUSED(showing);
    }, &AppPalette::textTertiary, this);
    row->addWidget(m_quotations);
    m_refresh = barButton(Glyph::refresh, QStringLiteral("刷新"), [this] {
        if (m_actions.refresh)
            m_actions.refresh();
    }, &AppPalette::textTertiary, this);
    row->addWidget(m_refresh);
    // Must come last: setClient writes to both labels and the badge slot, which have to exist by
    // now.
    setClient(m_client);
}

void ClientDetailHeader::setClient(const Client &client)
{
    // The argument can be m_client itself, as in the constructor, so the member must not be
    // cleared before this copy.
    m_client = client;
    m_title->setPlainText(client.name);
    QStringList parts;
    // Missing and empty parts are left out before joining, so no stray separator appears: "Retail"
    // and "Berlin" give "Retail · Berlin", while an empty industry gives just "Berlin".
    for (const auto &part : {client.industry, client.city}) {
        if (part && !part->isEmpty())
            parts.append(*part);
    }
    m_subtitle->setPlainText(parts.join(QStringLiteral(" · ")));
    m_subtitle->setVisible(client.industry || client.city);
    // The badge is rebuilt on every call, so a pointer taken from gradeBadge() is valid only until
    // the next setClient. Deleting the widget also takes it out of the slot's layout. Without a
    // grade the member stays null and the slot is hidden with its margin.
    delete m_badge;
    m_badge = nullptr;
    if (client.customerLevel && !client.customerLevel->isEmpty()) {
        m_badge = new ClientGradeBadge(*client.customerLevel, m_badgeSlot);
        m_badgeSlot->layout()->addWidget(m_badge);
    }
    m_badgeSlot->setVisible(m_badge != nullptr);
}

QString ClientDetailHeader::title() const
{
    return m_title->plainText();
}

QString ClientDetailHeader::subtitle() const
{
    return m_subtitle->plainText();
}

bool ClientDetailHeader::showsSubtitle() const
{
    // isHidden reports the label's own flag. isVisible would also be false while the page around
    // it has not been shown yet.
    return !m_subtitle->isHidden();
}

void ClientDetailHeader::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.fillRect(rect(), palette.background);
    p.fillRect(QRect(0, height() - 1, width(), 1), palette.border);
}

// ---------------------------------------------------------------- quotations

QString ClientQuotationsDialog::titleFor(const Client &client)
{
    // A client named "Acme" gives "报价单 · Acme"; without a name the separator is dropped as well.
    return client.name.isEmpty() ? QStringLiteral("报价单") : QStringLiteral("报价单 · ") + client.name;
}

ClientQuotationsDialog::ClientQuotationsDialog(const Client &client, std::function<void()> onQuotationsChanged,
                                               std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("clientQuotationsDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 14, 12, 14);
    m_title = new StyledLabel(titleFor(client), [](const AppPalette &p) { return textStyle(16, QFont::Bold, p.textPrimary); },
                              bar);
    m_title->setMaxLines(1);
    barRow->addWidget(m_title, 1);
    m_close = new IconButton(Glyph::close, 20, &AppPalette::textSecondary, bar);
    m_close->setToolTip(QStringLiteral("关闭"));
    m_close->setOnTap(std::move(onClose));
    barRow->addWidget(m_close);
    column->addWidget(bar);
    const auto build = ShellRegistry::instance().slot<AreaSlot::clientQuotations>();
    // The slot may be unset, or may return null for this client. Both cases end in the empty
    // state, so there is a panel to reparent and lay out below.
    QWidget *panel = build ? build(client.id, client.name, std::move(onQuotationsChanged)) : nullptr;
    if (!panel)
        panel = new EmptyState(glyphIcon(Glyph::receipt), QStringLiteral("暂无报价单"));
    panel->setParent(this);
    column->addWidget(panel, 1);
}

QString ClientQuotationsDialog::title() const
{
    return m_title->plainText();
}

void ClientQuotationsDialog::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    paintFramedBox(p, this, palette.surfaceRaised, palette.border, 12);
}

QCoro::Task<> ClientQuotationsDialog::show(QWidget *context, Client client, std::function<void()> onQuotationsChanged)
{
    // The route may be destroyed while callbacks still refer to it, hence the guarded pointer. The
    // close icon and the dismissal share one closure; the value 0 carries no meaning here because
    // the answer is discarded.
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto close = [guard] {
        if (guard)
            guard->finish(0);
    };
    route->setContentMargin(32);
    route->setContent(new ClientQuotationsDialog(client, std::move(onQuotationsChanged), close));
    route->setOnDismiss(close);
    route->present();
    auto answering = route->answer();
    co_await answering;
}

} // namespace corvana

#include "moc_client_detail_header.cpp"
