/*
 * Builds the contracts block of the client page and opens the contract dialog from it.
 * clientContractsBlock turns the page's state into plain inputs plus callbacks that hold the page
 * through a QPointer. ContractsSection reads those inputs once, in its constructor, and settles on
 * a loading, error, empty or card view, so a change of state needs a new section. A tap on a card
 * or on a create button runs openContractDialogFromPage, which after a save refreshes the hub,
 * reloads the page's deals and contracts, and then shows a toast, in that order.
 */
#include "app/crm/contracts/screens/contracts_section.h"

#include "app/crm/clients/detail/client_detail_page.h"
#include "app/crm/contracts/screens/contract_form_dialog.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/deals/widgets/project_flows.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Puts a 14 pixel mark before a label. The label may come without a parent: the new box takes it
// over, so callers pass nullptr to toneLabel. The icon colour is named by its palette member
// instead of a fixed QColor, which leaves its value to the palette.
QWidget *iconText(Glyph glyph, QColor AppPalette::*iconRole, StyledLabel *text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(IconButton::mark(glyph, 14, iconRole, box));
    text->setParent(box);
    row->addWidget(text);
    return box;
}

// The 64 by 64 tile of the empty view.
class IconTile : public QWidget
{
public:
    explicit IconTile(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(64, 64);
    }

protected:
    // The palette is looked up at paint time, so a repaint after a theme change uses the new
    // accent. The glyph is centred by its numbers: 18 + 28 + 18 = 64.
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(palette.accent, 0.12));
        p.drawRoundedRect(rect(), 16, 16);
        paintGlyph(p, Glyph::document, QRectF(18, 18, 28, 28), palette.accent);
    }
};

} // namespace

// Keeps the order and skips an entry that does not hold a Contract. The count in the section's
// headline is taken from this result, so skipped entries are not counted there.
std::vector<Contract> contractsOf(const std::vector<QVariant> &items)
{
    std::vector<Contract> out;
    for (const QVariant &v : items)
        if (v.canConvert<Contract>())
            out.push_back(v.value<Contract>());
    return out;
}

// ---------------------------------------------------------------- card

ContractCard::ContractCard(Contract contract, std::function<void(const Contract &)> onOpen, QWidget *parent)
    : CorvanaCard(new QWidget, CorvanaCardVariant::interactive, {}, false, parent)
    , m_contract(std::move(contract))
{
    setObjectName(QStringLiteral("contractCard"));
    setAccessibleName(m_contract.title);
    // The action reads m_contract, because the constructor's parameter has been moved from by now.
    // Without an onOpen a tap does nothing.
    setAction([this, onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen(m_contract);
    });
    const Contract &c = m_contract;
    // The empty widget handed to the base class is the card's body; the rows below are laid out in
    // it.
    QWidget *body = child();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *first = new QHBoxLayout;
    auto *title = toneLabel(c.title, 14, QFont::Bold, [](const AppPalette &p) { return p.textPrimary; }, body);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setMaxLines(2);
    first->addWidget(title, 1);
    if (c.contractNo && !c.contractNo->isEmpty())
        first->addWidget(new ToneChip(*c.contractNo, [](const AppPalette &p) { return p.textSecondary; }, true,
                                      std::nullopt, body), 0, Qt::AlignTop);
    column->addLayout(first);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    // The colour function gets its own copy of the status, as it is called after this constructor
    // has returned.
    const QString status = c.status;
    chips->addWidget(new ToneChip(contractStatusLabel(status), [status](const AppPalette &p) {
        return contractStatusColor(status, p);
    }, false, std::nullopt, body));
    chips->addWidget(new ToneChip(contractTypeLabel(c.contractType), [](const AppPalette &p) { return p.accent; }, false,
                                  Glyph::folder, body));
    chips->addStretch();
    column->addLayout(chips);

    auto *money = new QHBoxLayout;
    money->setSpacing(12);
    const QString amount = formatContractAmount(c.amount, c.currency);
    // The formatted text itself tells whether there is an amount: "--" turns the icon and the text
    // grey, anything else gives them the warning colour. This comparison has to follow the
    // formatter if its placeholder changes.
    const bool shown = amount != u"--";
    money->addWidget(iconText(Glyph::payment, shown ? &AppPalette::warning : &AppPalette::textSecondary,
                              toneLabel(amount, 13, QFont::Medium, [shown](const AppPalette &p) {
                                  return shown ? p.warning : p.textSecondary;
                              }, nullptr), body));
    // A contract without a deal name gets no receipt icon either. The name is held to one line and
    // takes the spare width of the row.
    if (c.projectName && !c.projectName->isEmpty()) {
        auto *deal = toneLabel(*c.projectName, 12, QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, nullptr);
        deal->setMaxLines(1);
        money->addWidget(iconText(Glyph::receipt, &AppPalette::textSecondary, deal, body), 1);
    }
    money->addStretch();
    column->addLayout(money);

    auto *dates = new QHBoxLayout;
    dates->setSpacing(12);
    dates->addWidget(iconText(Glyph::editCalendar, &AppPalette::textSecondary,
                              toneLabel(formatContractDate(c.signedDate), 12, QFont::Normal,
                                    [](const AppPalette &p) { return p.textSecondary; }, nullptr), body));
    // The green tone depends on a start date being set; the date is not compared with today.
    const bool started = c.startDate.has_value();
    dates->addWidget(iconText(Glyph::eventAvailable, started ? &AppPalette::success : &AppPalette::textSecondary,
                              toneLabel(formatContractDate(c.startDate), 12, QFont::Normal, [started](const AppPalette &p) {
                                  return started ? p.success : p.textSecondary;
                              }, nullptr), body));
    // The contract's own day count wins, and the end date is counted only when that is missing.
    // The range includes both ends: 0 and 30 give a warning, 31 does not, and -1 (already past) is
    // drawn as a plain date. With no count at all the date is plain too.
    const auto days = c.daysUntilExpiry ? c.daysUntilExpiry : daysUntil(c.endDate);
    const bool soon = days && *days >= 0 && *days <= 30;
    m_end = soon ? toneLabel(formatContractDate(c.endDate), 12, QFont::Bold, [](const AppPalette &p) { return p.danger; }, nullptr)
                 : toneLabel(formatContractDate(c.endDate), 12, QFont::Normal,
                         [](const AppPalette &p) { return p.textSecondary; }, nullptr);
    m_end->setObjectName(QStringLiteral("cardEndDate"));
    dates->addWidget(iconText(soon ? Glyph::warning : Glyph::calendar, soon ? &AppPalette::danger : &AppPalette::textSecondary,
                              m_end, body));
    // m_chip is set in this branch alone, so expiryChip() stays empty for a contract that is not
    // close to its end. Five days left read "5天后".
    if (soon) {
        m_chip = QString::number(*days) + QStringLiteral("天后");
        auto *chip = new ToneChip(m_chip, [](const AppPalette &p) { return p.danger; }, false, std::nullopt, body);
        chip->setObjectName(QStringLiteral("expiryChip"));
        dates->addWidget(chip);
    }
    dates->addStretch();
    column->addLayout(dates);
}

QStringList ContractCard::texts() const
{
    return shownTexts(this);
}

// ---------------------------------------------------------------- section

ContractsSection::ContractsSection(ContractsSectionInputs inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contractsSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    // Loading is tested first and hides an error or contracts passed along with it. Returning here
    // leaves both button pointers null and the headline empty.
    if (inputs.loading) {
        column->addWidget(new BusyRing(24, this), 1, Qt::AlignCenter);
        return;
    }
    // An error with text replaces the contracts, even when some were passed in. An empty error
    // string counts as no error and falls through to the list.
    if (inputs.error && !inputs.error->isEmpty()) {
        column->addStretch();
        column->addWidget(IconButton::mark(Glyph::cloudOff, 36, &AppPalette::textTertiary, this), 0, Qt::AlignHCenter);
        auto *text = toneLabel(*inputs.error, 14, QFont::Normal, [](const AppPalette &p) { return p.textPrimary; }, this);
        text->setObjectName(QStringLiteral("sectionError"));
        column->addWidget(text, 0, Qt::AlignHCenter);
        m_retry = new CorvanaButton(QStringLiteral("重试"), inputs.onRetry, CorvanaButtonVariant::secondary,
                                    CorvanaButtonSize::small, this);
        m_retry->setObjectName(QStringLiteral("sectionRetry"));
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch();
        // The headline carries the error text in this state, and m_create stays null because the
        // header row is not built.
        m_headline = *inputs.error;
        return;
    }
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(IconButton::mark(Glyph::document, 16, &AppPalette::accent, this));
    m_headline = QStringLiteral("共 ") + QString::number(inputs.contracts.size()) + QStringLiteral(" 份合同");
    header->addWidget(toneLabel(m_headline, 13, QFont::Medium, [](const AppPalette &p) { return p.textPrimary; }, this));
    header->addStretch();
    // The header's button is the one createButton() returns. It is built for the empty view as
    // well, above that view's own button.
    m_create = new CorvanaButton(QStringLiteral("新建合同"), inputs.onCreate, CorvanaButtonVariant::primary,
                                 CorvanaButtonSize::small, this);
    m_create->setIcon(glyphIcon(Glyph::add));
    m_create->setObjectName(QStringLiteral("sectionCreate"));
    header->addWidget(m_create);
    column->addLayout(header);
    column->addWidget(new DividerLine(Qt::Horizontal, this));
    // The header already reads "共 0 份合同" here. The larger button runs the same onCreate as the one
    // in the header, but is reachable by its object name alone.
    if (inputs.contracts.empty()) {
        column->addStretch();
        column->addWidget(new IconTile(this), 0, Qt::AlignHCenter);
        column->addWidget(toneLabel(QStringLiteral("暂无合同"), 14, QFont::Normal,
                                [](const AppPalette &p) { return p.textSecondary; }, this),
                          0, Qt::AlignHCenter);
        auto *first = new CorvanaButton(QStringLiteral("创建第一份合同"), inputs.onCreate, CorvanaButtonVariant::primary,
                                        CorvanaButtonSize::small, this);
        first->setObjectName(QStringLiteral("sectionCreateFirst"));
        column->addWidget(first, 0, Qt::AlignHCenter);
        column->addStretch();
        return;
    }
    auto *scroll = verticalScrollArea(this);
    auto *list = new QWidget;
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    // Both the contract and onOpen are copied into the card, so the cards do not depend on the
    // inputs, which end with the constructor.
    for (const Contract &c : inputs.contracts)
        cards->addWidget(new ContractCard(c, inputs.onOpen, list));
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    cards->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

QList<ContractCard *> ContractsSection::cards() const
{
    // The search goes through nested children, which it must, since the cards sit inside the
    // scroll area. It gives an empty list in the loading, error and empty views.
    return findChildren<ContractCard *>();
}

// ---------------------------------------------------------------- page hooks

QCoro::Task<> openContractDialogFromPage(ClientDetailPage *page, std::optional<Contract> contract)
{
    // The page can be deleted at any wait below, so after the first one it is reached through the
    // guard. A null page, as a callback passes once its page is gone, ends here.
    QPointer<ClientDetailPage> guard(page);
    if (!guard)
        co_return;
    // Read before the contract is moved into the arguments; afterwards the optional no longer
    // answers this reliably.
    const bool created = !contract.has_value();
    // Shared between this coroutine and the dialog's callback, so the flag stays valid whichever
    // of them ends last.
    auto amountKept = std::make_shared<bool>(false);
    ContractFormArgs args;
    args.contract = std::move(contract);
    // A new contract starts with the page's client as its company; an existing one brings its own.
    if (created) {
        args.initialCompanyId = page->client().id;
        args.initialCompanyName = page->client().name;
    }
    args.onAmountNotCleared = [amountKept] { *amountKept = true; };
    // Taken now: the hub's tab follows a written contract even when the page has closed.
    const std::function<void()> hubRefresh = page->args().onQuotationsChanged;
    auto showing = ContractFormDialog::show(page, std::move(args));
    const bool saved = co_await showing;
    if (saved && hubRefresh)
        hubRefresh();
    // A dialog closed without saving changes nothing, so there is no reload and no toast.
    if (!saved || !guard)
        co_return;
    // A local copy keeps the reload function alive while it is awaited, even if the page goes away
    // meanwhile.
    const DealPage deals = guard->dealPage();
    if (deals.reloadProjectsAndContracts) {
        auto reloading = deals.reloadProjectsAndContracts();
        co_await reloading;
    }
    // The reload was another wait, so the page is checked again. One that is hidden by now has
    // been reloaded but shows no toast.
    if (!guard || !guard->isVisible())
        co_return;
    // The save went through but the old amount stayed, so this warning takes the place of the
    // success toast.
    if (*amountKept)
        showWarningToast(guard, QStringLiteral("合同信息已更新，但金额未能清空：服务器暂不支持清空金额"));
    else
        showSuccessToast(guard, created ? QStringLiteral("合同创建成功") : QStringLiteral("合同信息已更新"));
}

// The state is read during this call, while the callbacks run later, possibly after the page is
// gone. That is why they capture the guard and not the reference.
QWidget *clientContractsBlock(ClientDetailPage &page)
{
    QPointer<ClientDetailPage> guard(&page);
    const ClientContractsState &state = page.contracts();
    ContractsSectionInputs inputs;
    inputs.contracts = contractsOf(state.items);
    inputs.loading = state.loading;
    inputs.error = state.error;
    inputs.onRetry = [guard] {
        if (guard)
            guard->showContractsView();
    };
    inputs.onCreate = [guard] {
        // Letting go of a QCoro task does not cancel it: the dialog's coroutine runs on by itself
        // after the callback returns.
        auto opening = openContractDialogFromPage(guard, std::nullopt);
        Q_UNUSED(opening);
    };
    inputs.onOpen = [guard](const Contract &c) {
        // The contract is copied into the coroutine's by-value parameter. The reference belongs to
        // a card, which may be replaced while the dialog is open.
        auto opening = openContractDialogFromPage(guard, c);
        Q_UNUSED(opening);
    };
    return new ContractsSection(std::move(inputs));
}

} // namespace corvana

#include "moc_contracts_section.cpp"
