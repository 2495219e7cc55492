/*
 * Builds the form for creating or editing one contract, and runs the save, archive and delete
 * behind it. Widgets write what the user picks into members such as the company, deal, contact,
 * type and status, while text stays in the fields until fieldMap() gathers everything for the
 * repository. Choosing a company drops the deal and contact and reloads both lists for it. The
 * asynchronous steps check after each wait that the dialog still exists and is open, and list
 * replies are also matched to the current company or search. Every ending goes through close(),
 * which reports once, and show() turns that report into the awaited answer.
 */
#include "app/crm/contracts/screens/contract_form_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/forms/client_picker_dialog.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/contacts/record/contact_repository.h"
#include "app/crm/contacts/record/same_name_merge.h"
#include "app/crm/contracts/contract_api.h"
#include "app/crm/contracts/contract_repository.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/crm/contracts/screens/signing_contact_form.h"
#include "app/crm/deals/project.h"
#include "app/crm/deals/project_repository.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/search_input.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("ContractForm");

const QStringList &typeKeys()
{
    static const QStringList keys{QStringLiteral("annual_subscription"), QStringLiteral("one_time"),
                                  QStringLiteral("service"), QStringLiteral("maintenance"), QStringLiteral("other")};
    return keys;
}

// A new contract can start only as draft or active; the later states are offered once a stored
// contract is being edited.
QStringList statusKeys(bool edit)
{
    if (!edit)
        return {QStringLiteral("draft"), QStringLiteral("active")};
    return {QStringLiteral("draft"), QStringLiteral("active"), QStringLiteral("expired"), QStringLiteral("archived"),
            QStringLiteral("cancelled")};
}

QVariantList variants(const QStringList &keys)
{
    QVariantList out;
    for (const QString &k : keys)
        out.append(k);
    return out;
}

// Blank means empty after trimming, but the text comes back untrimmed: "  A " stays "  A ", and "
// " gives none. A caller that needs clean text trims it itself, as buildWonProjectOptions() does.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// A box in the border colour (the result panel, the note without deals).
class FramedBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The palette is looked up at each paint, so no colour is stored that could go stale.
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        paintFramedBox(p, this, palette.surface, palette.border, 8);
    }
};

// One company of the search results: name, and the industry below it when set.
class CompanyResultRow : public Clickable
{
public:
    CompanyResultRow(const Client &client, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("companyResultRow"));
        setAccessibleName(client.name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 6, 12, 6);
        column->setSpacing(2);
        auto *name = new StyledLabel(client.name, [](const AppPalette &p) {
            return textStyle(13, QFont::Medium, p.textPrimary);
        }, this);
        // One line per label keeps the rows low; renderResults() reckons with 48 pixels a row when
        // it sizes the list.
        name->setMaxLines(1);
        column->addWidget(name);
        if (client.industry && !client.industry->isEmpty()) {
            auto *industry = new StyledLabel(*client.industry, [](const AppPalette &p) {
                return textStyle(11, QFont::Normal, p.textSecondary);
            }, this);
            industry->setMaxLines(1);
            column->addWidget(industry);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is painted unless the pointer is over the row, so the panel's own surface shows
        // through.
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), AppPalette::of(this).surfaceHover);
    }
};

StyledLabel *mutedLine(const QString &text, QWidget *parent)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(13, QFont::Normal, p.textSecondary); },
                                  parent);
    label->setWordWrap(true);
    return label;
}

// Label and field are moved into the new box, which then owns them. The box itself has no parent
// yet; the caller's layout adopts it.
QWidget *labelledField(QWidget *label, QWidget *field)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    label->setParent(box);
    field->setParent(box);
    column->addWidget(label);
    column->addWidget(field);
    return box;
}

QWidget *labelledField(const QString &label, bool required, QWidget *field)
{
    return labelledField(new FormFieldLabel(label, required), field);
}

QWidget *twoColumns(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    left->setParent(row);
    right->setParent(row);
    // Equal stretch gives both halves the same width, and top alignment keeps the labels level
    // when one side is taller.
    layout->addWidget(left, 1, Qt::AlignTop);
    layout->addWidget(right, 1, Qt::AlignTop);
    return row;
}

} // namespace

// Offers the won deals, plus the deal the edited contract already points to even if it is no
// longer won. With A won, B in another stage and the contract on B, the result is A, then B with
// its stage in brackets. The extra entry appears only while the contract's own company is
// selected; for another company the list holds won deals alone.
std::vector<DealOption> buildWonProjectOptions(const std::vector<Project> &deals, const std::optional<Contract> &edited,
                                               const QString &companyId)
{
    std::vector<DealOption> options;
    for (const Project &d : deals)
        if (d.salesStage == u"won")
            options.emplace_back(d.id, d.name);
    if (!edited || edited->companyId != companyId || !edited->projectId || edited->projectId->isEmpty())
        return options;
    const QString id = *edited->projectId;
    // The linked deal may be among the won ones already; adding it again would list the same id
    // twice.
    for (const auto &o : options)
        if (o.first == id)
            return options;
    for (const Project &d : deals) {
        if (d.id == id) {
            options.emplace_back(id, d.name + QStringLiteral("（") + salesStageLabel(d.salesStage) + QStringLiteral("）"));
            return options;
        }
    }
    // The linked deal is not in the list at all, so the name stored on the contract stands in for
    // it, or a fixed text when that is blank. The id is kept, so the selection still resolves to a
    // label.
    const auto stored = nonEmpty(edited->projectName);
    options.emplace_back(id, stored ? stored->trimmed() : QStringLiteral("商机已删除"));
    return options;
}

ContractFormDialog::ContractFormDialog(ContractFormArgs args, std::function<void(bool)> onClose, QWidget *parent)
    : QWidget(parent)
    , m_args(std::move(args))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("contractFormDialog"));
    // Refers to the member, not to the constructor's parameter, which has been moved from by now.
    const std::optional<Contract> &c = m_args.contract;
    // An empty type or status from the record becomes "other" or "draft", so the dropdowns start
    // on a real entry and fieldMap() does not send an empty key.
    m_contractType = c ? c->contractType : QStringLiteral("other");
    if (m_contractType.isEmpty())
        m_contractType = QStringLiteral("other");
    m_statusKey = c ? c->status : QStringLiteral("draft");
    if (m_statusKey.isEmpty())
        m_statusKey = QStringLiteral("draft");
    // A new contract starts as not renewable; an edit takes the record's value.
    m_isRenewable = c && c->isRenewable;
    m_dateValues.insert(QStringLiteral("signed"), c ? c->signedDate : std::nullopt);
    m_dateValues.insert(QStringLiteral("start"), c ? c->startDate : std::nullopt);
    m_dateValues.insert(QStringLiteral("end"), c ? c->endDate : std::nullopt);
    // The record's company wins over the one passed in. Id and name fall back separately, so a
    // record with an id but a blank name keeps its id and shows the name from the arguments.
    m_companyId = c && !c->companyId.isEmpty() ? std::optional<QString>(c->companyId) : m_args.initialCompanyId;
    m_companyName = c ? nonEmpty(c->companyName) : std::nullopt;
    if (!m_companyName)
        m_companyName = m_args.initialCompanyName;
    m_dealId = c ? nonEmpty(c->projectId) : std::nullopt;
    m_contactId = c ? nonEmpty(c->customerId) : std::nullopt;

    // Handlers that may run after the dialog is gone hold this guarded pointer, which turns null
    // on destruction, and test it before each use.
    QPointer<ContractFormDialog> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The map is handed along with the key because the checks and fieldMap() later look the fields
    // up by these same keys and use the result without a null test.
    auto text = [this](const QString &key, const QString &hint, const QString &value, int lines = 1) {
        return compactTextField(m_fields, key, hint, value, lines);
    };

    // 1. archive and delete
    if (isEditMode()) {
        // These two buttons exist only for a stored contract, which is why setBusy() tests their
        // pointers first.
        auto *row = new QHBoxLayout;
        row->addStretch();
        m_archive = new TextButton(QStringLiteral("归档"), [self] {
            if (self && !self->isBusy()) {
                // A QCoro task starts running when called and goes on after its Task object is
                // dropped, so the handler need not wait. Q_UNUSED merely quiets the warning about
                // the unused variable. The other handlers here start their coroutines the same
                // way.
                auto archiving = self->confirmArchiveContract();
                Q_UNUSED(archiving);
            }
        }, this);
        m_archive->setIcon(glyphIcon(Glyph::inventory));
        m_archive->setObjectName(QStringLiteral("archiveButton"));
        m_delete = new TextButton(QStringLiteral("删除"), [self] {
            if (self && !self->isBusy()) {
                auto deleting = self->confirmDeleteContract();
                Q_UNUSED(deleting);
            }
        }, this);
        m_delete->setIcon(glyphIcon(Glyph::trash));
        m_delete->setColor([](const AppPalette &p) { return p.danger; });
        m_delete->setObjectName(QStringLiteral("deleteButton"));
        row->addWidget(m_archive);
        row->addWidget(m_delete);
        column->addLayout(row);
    }

    // 2.–4. title, number, type, status, amount
    column->addWidget(labelledField(QStringLiteral("合同标题"), true,
                               text(QStringLiteral("title"), QStringLiteral("输入合同标题"), c ? c->title : QString())));
    FormDropdown::Options type;
    type.items = variants(typeKeys());
    type.value = m_contractType;
    type.labelOf = [](const QVariant &v) { return contractTypeLabel(v.toString()); };
    // The handler reads m_type when it runs, not when it is made, so it may name the dropdown
    // before the assignment below. It stores the choice for fieldMap() and sets it on the widget.
    type.onChanged = [this](const QVariant &v) {
        m_contractType = v.toString();
        m_type->setValue(v);
    };
    m_type = new FormDropdown(std::move(type));
    m_type->setObjectName(QStringLiteral("typeSelect"));
    column->addWidget(twoColumns(
        labelledField(QStringLiteral("合同编号"), false,
                 text(QStringLiteral("number"), QStringLiteral("可选"), c ? c->contractNo.value_or(QString()) : QString())),
        labelledField(QStringLiteral("合同类型"), false, m_type)));
    FormDropdown::Options status;
    status.items = variants(statusKeys(isEditMode()));
    status.value = m_statusKey;
    status.labelOf = [](const QVariant &v) { return contractStatusLabel(v.toString()); };
    status.onChanged = [this](const QVariant &v) {
        m_statusKey = v.toString();
        m_status->setValue(v);
    };
    m_status = new FormDropdown(std::move(status));
    m_status->setObjectName(QStringLiteral("statusSelect"));
    auto *amountLabel = new FormFieldLabel(QStringLiteral("金额 (") + currency() + QStringLiteral(")"), false);
    // Picks the last text label inside the field label. QList::last() needs a non-empty list, so
    // FormFieldLabel has to contain at least one StyledLabel.
    m_amountLabel = amountLabel->findChildren<StyledLabel *>().last();
    column->addWidget(twoColumns(
        labelledField(QStringLiteral("状态"), false, m_status),
        labelledField(amountLabel, text(QStringLiteral("amount"), QStringLiteral("0.00"),
                                   c ? c->amount.value_or(QString()) : QString()))));

    // 5. company
    auto *companyHeader = new QWidget;
    auto *headerRow = new QHBoxLayout(companyHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(new FormFieldLabel(QStringLiteral("关联公司"), true, companyHeader), 1);
    auto *picker = new IconButton(Glyph::add, 18, &AppPalette::accent, companyHeader);
    picker->setObjectName(QStringLiteral("companyPickerButton"));
    picker->setToolTip(QStringLiteral("从公司列表中选择"));
    picker->setAccessibleName(QStringLiteral("从公司列表中选择"));
    picker->setOnTap([self] {
        if (self)
            self->openCompanyPicker();
    });
    headerRow->addWidget(picker);
    auto *company = new QWidget;
    auto *companyColumn = new QVBoxLayout(company);
    companyColumn->setContentsMargins(0, 0, 0, 0);
    companyColumn->setSpacing(4);
    companyColumn->addWidget(companyHeader);
    // Filled before the search box gets its change handler, so the initial company name starts no
    // search.
    m_searchText = new TextController(m_companyName.value_or(QString()), this);
    // Text set by selectCompany() arrives with the flag raised and is ignored; without that,
    // picking a company would search for its name and open the panel again.
    m_search = new SearchInput(m_searchText, QStringLiteral("搜索公司名称..."), 36, [self](const QString &t) {
        if (self && !self->m_settingSearchText)
            self->scheduleCompanySearch(t);
    }, false, company);
    m_search->setObjectName(QStringLiteral("companySearch"));
    companyColumn->addWidget(m_search);
    m_panel = new FramedBox(company);
    m_panel->setObjectName(QStringLiteral("companyResultPanel"));
    auto *panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(1, 6, 1, 6);
    // The panel shows either this one line or the scroll area below it; renderResults() switches
    // between them.
    m_panelLine = mutedLine(QString(), m_panel);
    m_panelLine->setContentsMargins(12, 4, 12, 4);
    panelColumn->addWidget(m_panelLine);
    auto *scroll = verticalScrollArea(m_panel);
    scroll->setMaximumHeight(150);
    m_resultList = new QWidget;
    m_resultList->setObjectName(QStringLiteral("companyResults"));
    m_resultRows = new QVBoxLayout(m_resultList);
    m_resultRows->setContentsMargins(0, 0, 0, 0);
    m_resultRows->setSpacing(0);
    scroll->setWidget(m_resultList);
    scroll->setObjectName(QStringLiteral("companyResultScroll"));
    panelColumn->addWidget(scroll);
    companyColumn->addWidget(m_panel);
    column->addWidget(company);
    // A single-shot timer that is restarted on each change, so the search runs once typing has
    // paused for 300 ms.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(300);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        auto searching = searchCompanies(m_pendingSearch);
        Q_UNUSED(searching);
    });

    // 6. deal and signing contact
    FormDropdown::Options deal;
    deal.placeholder = QStringLiteral("请选择商机");
    // Items are bare ids, so the label is found in m_dealOptions when it is needed. An id missing
    // there is shown as it is.
    deal.labelOf = [this](const QVariant &v) {
        for (const auto &o : m_dealOptions)
            if (o.first == v.toString())
                return o.second;
        return v.toString();
    };
    deal.onChanged = [this](const QVariant &v) {
        // An invalid value is ignored, so a chosen deal can be replaced here but not emptied.
        if (!v.isValid())
            return;
        m_dealId = v.toString();
        m_deal->setValue(v);
    };
    m_deal = new FormDropdown(std::move(deal));
    m_deal->setObjectName(QStringLiteral("dealSelect"));
    // Takes the dropdown's place while there are no deals to choose from; renderDeals() shows one
    // of the two.
    m_noDeal = new FramedBox;
    m_noDeal->setObjectName(QStringLiteral("noWonDeal"));
    m_noDeal->setFixedHeight(44);
    auto *noDealRow = new QHBoxLayout(m_noDeal);
    noDealRow->setContentsMargins(12, 0, 12, 0);
    noDealRow->addWidget(mutedLine(QStringLiteral("该公司暂无已成交商机"), m_noDeal));
    auto *dealBox = new QWidget;
    auto *dealColumn = new QVBoxLayout(dealBox);
    dealColumn->setContentsMargins(0, 0, 0, 0);
    dealColumn->setSpacing(0);
    dealColumn->addWidget(new FormFieldLabel(QStringLiteral("关联商机"), true, dealBox));
    m_deal->setParent(dealBox);
    m_noDeal->setParent(dealBox);
    dealColumn->addWidget(m_deal);
    dealColumn->addWidget(m_noDeal);
    // Receives the address of the member list rather than a copy, so the contacts are changed in
    // that same vector, as loading and creating a contact do.
    m_contact = signingContactSelect(&m_contacts, [self] {
        if (self) {
            auto opening = self->openSigningContactForm();
            Q_UNUSED(opening);
        }
    }, [self](std::optional<QString> id) {
        if (!self)
            return;
        // Unlike the deal, the contact may be emptied: no id becomes an invalid variant, and an
        // edit then sends an empty customer_id.
        self->m_contactId = std::move(id);
        self->m_contact->setValue(self->m_contactId ? QVariant(*self->m_contactId) : QVariant());
    });
    column->addWidget(twoColumns(dealBox, labelledField(QStringLiteral("签约联系人"), false, m_contact)));

    // 7.–8. dates and their error
    auto *dates = new QWidget;
    auto *dateRow = new QHBoxLayout(dates);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->setSpacing(12);
    for (const auto &[kind, f] : contractDateFields(m_dateValues, [self](const QString &k) {
        if (self) {
            auto picking = self->pickContractDate(k);
            Q_UNUSED(picking);
        }
    }, [self](const QString &k) {
        if (self)
            self->clearContractDate(k);
    }, false)) {
        f->setParent(dates);
        // Kept by kind, so that setDate() can find the box belonging to "signed", "start" or
        // "end".
        m_dates.insert(kind, f);
        dateRow->addWidget(f, 1);
    }
    column->addWidget(dates);
    m_dateErrorLine = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.danger); },
                                      this);
    m_dateErrorLine->setObjectName(QStringLiteral("dateError"));
    // Hidden until saveContract() finds the end before the start; picking a date hides it again.
    m_dateErrorLine->hide();
    column->addWidget(m_dateErrorLine);

    // 9. renewable and reminder days
    m_renewable = new ToggleSwitch(m_isRenewable, [this](bool on) {
        m_isRenewable = on;
        m_renewable->setValue(on);
    });
    // An edit of a contract without reminder days starts empty: "30" would be
    // saved as a reminder the user never set.
    const QString reminder = c ? (c->reminderDays ? QString::number(*c->reminderDays) : QString()) : QStringLiteral("30");
    column->addWidget(renewableRow(m_renewable, labelledField(QStringLiteral("提醒天数"), false,
                                                         text(QStringLiteral("reminder"), QStringLiteral("30"), reminder))));

    // 10.–11.
    column->addWidget(labelledField(QStringLiteral("付款条件"), false,
                               text(QStringLiteral("terms"), QStringLiteral("可选，如：签约后30天内付款"),
                                    c ? c->paymentTerms.value_or(QString()) : QString())));
    column->addWidget(labelledField(QStringLiteral("备注"), false,
                               text(QStringLiteral("notes"), QStringLiteral("可选备注..."),
                                    c ? c->notes.value_or(QString()) : QString(), 3)));

    // Neither this button nor the save button gets a parent or a place in the column here;
    // actions() hands them to the surrounding frame. They may therefore outlive the dialog, hence
    // the guarded pointer.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self)
            self->cancel();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new CorvanaButton(isEditMode() ? QStringLiteral("保存") : QStringLiteral("创建"), [self] {
        // A second tap during a running write does nothing, which prevents storing the contract
        // twice.
        if (self && !self->isBusy()) {
            auto saving = self->saveContract();
            Q_UNUSED(saving);
        }
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_save->setObjectName(QStringLiteral("saveButton"));

    // Draws the empty state first, so panel, deals and contacts have a defined look before a reply
    // arrives. Until then an edit shows the note about missing deals, though m_dealId is already
    // set.
    renderResults();
    renderDeals();
    renderContacts();
    // Without a company there is nothing to load. The two loads run side by side, and each redraws
    // its own part when it is done.
    if (m_companyId) {
        auto deals = loadWonProjectsForContract(*m_companyId);
        Q_UNUSED(deals);
        auto contacts = loadCompanyContactsForContract(*m_companyId);
        Q_UNUSED(contacts);
    }
}

ContractFormDialog::~ContractFormDialog()
{
    m_searchTimer->stop();
}

QString ContractFormDialog::title() const
{
    return isEditMode() ? QStringLiteral("编辑合同") : QStringLiteral("新建合同");
}

QString ContractFormDialog::currency() const
{
    // An edit keeps the record's currency: sending "CNY" would turn $10 into ¥10.
    return m_args.contract ? normalizeCurrency(m_args.contract->currency) : QStringLiteral("CNY");
}

QList<QWidget *> ContractFormDialog::actions() const
{
    return {m_cancel, m_save};
}

// Replaces the 300 ms pause; the value must fit an int, which is what QTimer's interval takes
// here.
void ContractFormDialog::setSearchDelay(std::chrono::milliseconds delay)
{
    m_searchTimer->setInterval(int(delay.count()));
}

// Both flags are stored before isBusy() is asked below. Saving also shows the spinner on the save
// button; working, used by archive and delete, disables the buttons without it.
void ContractFormDialog::setBusy(bool saving, bool working)
{
    m_saving = saving;
    m_working = working;
    m_save->setLoading(saving);
    m_save->setEnabled(!isBusy());
    m_cancel->setEnabled(!isBusy());
    if (m_archive)
        m_archive->setEnabled(!isBusy());
    if (m_delete)
        m_delete->setEnabled(!isBusy());
}

// Reports the result at most once, however many paths end here. From then on, coroutines that
// resume see m_closed and leave the widgets alone. The timer is stopped so that no search starts
// in a closed dialog.
void ContractFormDialog::close(bool saved)
{
    if (m_closed)
        return;
    m_closed = true;
    m_searchTimer->stop();
    if (m_onClose)
        m_onClose(saved);
}

void ContractFormDialog::cancel()
{
    // A running write decides the answer: closing now would answer false for
    // a contract that is being stored.
    if (isBusy())
        return;
    close(false);
}

// ---------------------------------------------------------------- dates

void ContractFormDialog::setDate(const QString &kind, const std::optional<DateTime> &date)
{
    // Value and box change together; fieldMap() reads the value, not the box.
    m_dateValues.insert(kind, date);
    if (auto *f = m_dates.value(kind))
        f->setDate(date);
}

// The kind is taken by value because it is used after the wait, when a reference from the calling
// handler might no longer be valid.
QCoro::Task<> ContractFormDialog::pickContractDate(QString kind)
{
    QPointer<ContractFormDialog> self(this);
    // Only the end date passes true as the last argument.
    auto picking = pickContractDay(this, m_dateValues.value(kind), kind == u"end");
    const std::optional<DateTime> picked = co_await picking;
    // A cancelled picker returns no date, so the old date and a shown error both stay. The pointer
    // is tested before m_closed, since reading a member of a destroyed dialog must not happen.
    if (!self || self->m_closed || !picked)
        co_return;
    m_dateError.reset();
    m_dateErrorLine->hide();
    setDate(kind, picked);
}

void ContractFormDialog::clearContractDate(const QString &kind)
{
    setDate(kind, std::nullopt);
}

// ---------------------------------------------------------------- save

std::optional<QString> ContractFormDialog::firstFailedCheck() const
{
    // The checks run from title to amount and stop at the first failure, so the user gets one
    // message at a time. Dates and reminder days are checked later, in saveContract().
    if (m_fields.value(QStringLiteral("title"))->text().trimmed().isEmpty())
        return QStringLiteral("请输入合同标题");
    if (!m_companyId || m_companyId->isEmpty())
        return QStringLiteral("请选择关联公司");
    // Without a deal, saving is refused except in local data mode.
    if ((!m_dealId || m_dealId->isEmpty()) && !isLocalDataMode())
        return QStringLiteral("请选择关联商机");
    if (m_statusKey.isEmpty())
        return QStringLiteral("请选择合同状态");
    if (const auto amount = parseContractAmount(m_fields.value(QStringLiteral("amount"))->text()); amount.error)
        return amount.error;
    return std::nullopt;
}

// Creating and editing treat empty values differently. A new contract leaves most empty fields
// out; an edit names them, so that the stored value is cleared. An emptied end date, for example,
// is sent as null on an edit and is absent on a create. Call it after the checks: parse errors are
// not reported from here.
Json ContractFormDialog::fieldMap() const
{
    const bool edit = isEditMode();
    auto trimmed = [this](const QString &key) { return m_fields.value(key)->text().trimmed(); };
    Json m = Json::object();
    m["company_id"] = json::toStd(m_companyId.value_or(QString()));
    m["title"] = json::toStd(trimmed(QStringLiteral("title")));
    m["contract_type"] = json::toStd(m_contractType);
    const QString number = trimmed(QStringLiteral("number"));
    // On an edit an empty number is sent as an empty string, which clears it; on a create the key
    // is left out.
    if (edit || !number.isEmpty())
        m["contract_no"] = json::toStd(number);
    const auto amount = parseContractAmount(m_fields.value(QStringLiteral("amount"))->text());
    // Null is sent only if the record had an amount to clear. With none stored and none typed, the
    // key stays out even on an edit.
    if (amount.value)
        m["amount"] = json::toStd(contractAmountText(*amount.value));
    else if (edit && nonEmpty(m_args.contract->amount))
        m["amount"] = nullptr;
    m["currency"] = json::toStd(currency());
    // Pairs the form's kind with the field name. A kind missing from the map yields no date and
    // counts as empty.
    for (const auto &[kind, key] : {std::pair{"signed", "signed_date"}, std::pair{"start", "start_date"},
                                    std::pair{"end", "end_date"}}) {
        const auto date = m_dateValues.value(QString::fromLatin1(kind));
        if (date)
            m[key] = json::toStd(date->toIso8601String());
        else if (edit)
            m[key] = nullptr;
    }
    m["is_renewable"] = m_isRenewable;
    // Only the value is read; saveContract() has already returned if parsing gave an error.
    const auto reminder = parseReminderDays(m_fields.value(QStringLiteral("reminder"))->text());
    if (reminder.value)
        m["reminder_days"] = *reminder.value;
    else if (edit)
        m["reminder_days"] = nullptr; // emptied: the reminder goes
    for (const auto &[field, key] : {std::pair{"terms", "payment_terms"}, std::pair{"notes", "notes"}}) {
        const QString value = trimmed(QString::fromLatin1(field));
        if (edit || !value.isEmpty())
            m[key] = json::toStd(value);
    }
    // The deal is sent when set and never cleared, on an edit as well.
    if (m_dealId && !m_dealId->isEmpty())
        m["project_id"] = json::toStd(*m_dealId);
    if (m_contactId && !m_contactId->isEmpty())
        m["customer_id"] = json::toStd(*m_contactId);
    else if (edit)
        m["customer_id"] = "";
    m["status"] = json::toStd(m_statusKey);
    return m;
}

// Checks first, then locks the form, writes, and only then touches the widgets again. Each failed
// check returns before setBusy(), so the form stays usable. A failed write unlocks it with the
// input intact, and a stored contract closes the dialog.
QCoro::Task<> ContractFormDialog::saveContract()
{
    QPointer<ContractFormDialog> self(this);
    if (const auto failed = firstFailedCheck()) {
        showFormAlert(this, *failed);
        co_return;
    }
    const auto start = m_dateValues.value(QStringLiteral("start"));
    const auto end = m_dateValues.value(QStringLiteral("end"));
    // Compares days, not times: a start at 18:00 and an end at 09:00 on the same day pass. The
    // check needs both dates; with one missing there is nothing to compare.
    if (start && end && end->date() < start->date()) {
        m_dateError = QStringLiteral("生效日期不能晚于到期日期");
        m_dateErrorLine->setPlainText(*m_dateError);
        m_dateErrorLine->show();
        co_return;
    }
    if (const auto reminder = parseReminderDays(m_fields.value(QStringLiteral("reminder"))->text()); reminder.error) {
        showFormAlert(this, *reminder.error);
        co_return;
    }
    setBusy(true, false);
    // Fields, mode and the emptied-amount flag are taken before the wait. They describe what was
    // sent, and the mode can still be read afterwards if the dialog is gone.
    const Json fields = fieldMap();
    const bool amountEmptied = isEditMode() && m_fields.value(QStringLiteral("amount"))->text().trimmed().isEmpty();
    const bool local = isLocalDataMode();
    const auto repository = contractRepository();
    std::optional<Contract> saved;
    bool threw = false;
    try {
        if (isEditMode()) {
            auto updating = repository->update(m_args.contract->id, fields);
            saved = co_await updating;
        } else {
            auto creating = repository->create(fields);
            saved = co_await creating;
        }
    } catch (...) {
        Logger::error(QStringLiteral("保存合同失败"), kTag, describeException(std::current_exception()));
        // The flag tells an exception from a write that returned no contract, since the two get
        // different messages. The alert waits until the dialog is known to exist.
        threw = true;
    }
    // Asked for before the dialog is tested: a local write is stored even if the dialog went away
    // meanwhile, and it still has to be synced.
    if (saved && local)
        requestSync();
    if (!self || m_closed)
        co_return;
    setBusy(false, false);
    if (threw) {
        showFormAlert(this, QStringLiteral("保存失败"));
        co_return;
    }
    if (!saved) {
        showFormAlert(this, QStringLiteral("保存失败，请重试"));
        co_return;
    }
    // The user emptied the amount, but the stored contract came back with one, say "120.00". The
    // caller is told through its callback, and the save still counts as done.
    if (amountEmptied && nonEmpty(saved->amount) && m_args.onAmountNotCleared)
        m_args.onAmountNotCleared();
    close(true);
}

// Only the status changes: local mode sends that one field, otherwise the archive call gets just
// the id. Unsaved edits in the form are not written, and success closes the dialog as a save does.
QCoro::Task<> ContractFormDialog::confirmArchiveContract()
{
    QPointer<ContractFormDialog> self(this);
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("确认归档");
    auto asking = showConfirmDialog(this, QStringLiteral("确认归档此合同？归档后合同状态将变为\"已归档\"。"),
                                    QStringLiteral("归档合同"), options);
    const bool yes = co_await asking;
    // A refusal ends here, before the form is locked, so nothing has to be undone.
    if (!yes || !self || m_closed)
        co_return;
    setBusy(false, true);
    // Copied so that the calls below do not depend on the dialog's members.
    const QString id = m_args.contract->id;
    std::optional<Contract> archived;
    try {
        if (isLocalDataMode()) {
            Json fields = Json::object();
            fields["status"] = "archived";
            auto updating = contractRepository()->update(id, fields);
            archived = co_await updating;
            if (archived)
                requestSync();
        } else {
            auto archiving = apiArchiveContract(id);
            archived = co_await archiving;
        }
    } catch (...) {
        // After an exception the result is still empty, so it ends in the same message as a call
        // that returned no contract.
        Logger::error(QStringLiteral("归档合同失败"), kTag, describeException(std::current_exception()));
    }
    if (!self || m_closed)
        co_return;
    setBusy(false, false);
    if (!archived) {
        showFormAlert(this, QStringLiteral("归档失败，请重试"));
        co_return;
    }
    close(true);
}

// Follows the same course as archiving, with a bool as the result. Success closes with true, so to
// the caller true means the record was changed, be it saved, archived or deleted.
QCoro::Task<> ContractFormDialog::confirmDeleteContract()
{
    QPointer<ContractFormDialog> self(this);
    auto asking = confirmActionDialog(this, QStringLiteral("删除合同"), QStringLiteral("确认删除此合同？此操作不可撤销。"),
                                      QStringLiteral("确认删除"));
    const bool yes = co_await asking;
    if (!yes || !self || m_closed)
        co_return;
    setBusy(false, true);
    const QString id = m_args.contract->id;
    bool deleted = false;
    try {
        if (isLocalDataMode()) {
            auto removing = contractRepository()->remove(id);
            deleted = co_await removing;
            // Requested only after a successful local removal, and before the dialog is tested, so
            // the sync does not depend on it staying open.
            if (deleted)
                requestSync();
        } else {
            auto removing = apiDeleteContract(id);
            deleted = co_await removing;
        }
    } catch (...) {
        Logger::error(QStringLiteral("删除合同失败"), kTag, describeException(std::current_exception()));
    }
    if (!self || m_closed)
        co_return;
    setBusy(false, false);
    if (!deleted) {
        showFormAlert(this, QStringLiteral("删除失败，请重试"));
        co_return;
    }
    close(true);
}

// ---------------------------------------------------------------- company

void ContractFormDialog::scheduleCompanySearch(const QString &text)
{
    // Starting a running timer begins its interval anew. Three letters typed 100 ms apart thus
    // give one search, 300 ms after the last, with the full text.
    m_pendingSearch = text;
    m_searchTimer->start();
}

// Each run takes a new generation number, and only the newest may change the panel. If "ab" is run
// 1 and "abc" run 2, a late reply to "ab" finds 1 != 2 and is dropped. Searching leaves the chosen
// company alone; it stays until selectCompany() replaces it.
QCoro::Task<> ContractFormDialog::searchCompanies(QString text)
{
    QPointer<ContractFormDialog> self(this);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        // An emptied box also needs a new number, or a reply still under way would open the panel
        // again. The searching flag is reset here because that outdated reply returns before it
        // could do so.
        ++m_searchGeneration;
        m_results.clear();
        m_resultsShown = false;
        m_searching = false;
        m_searchError.reset();
        renderResults();
        co_return;
    }
    const quint64 generation = ++m_searchGeneration;
    m_searching = true;
    m_searchError.reset();
    m_resultsShown = true;
    // Shows the searching line at once, before the request goes out.
    renderResults();
    ClientQuery query;
    query.offset = 0;
    // Ten rows at most; more are reached by typing a longer text, not by paging.
    query.limit = 10;
    query.search = trimmed;
    query.includeFacets = false;
    ClientPage page;
    bool threw = false;
    try {
        auto listing = clientRepoForDataMode()->list(query);
        page = co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("搜索公司失败"), kTag, describeException(std::current_exception()));
        threw = true;
    }
    if (!self || m_closed || generation != m_searchGeneration)
        co_return;
    m_searching = false;
    m_results = threw ? std::vector<Client>{} : std::move(page.items);
    // An exception and a page marked as failed look the same to the user. The error is also what
    // renderResults() shows in place of any items such a page brought.
    m_searchError = threw || page.failed ? std::optional<QString>(QStringLiteral("搜索失败，请重试")) : std::nullopt;
    renderResults();
}

void ContractFormDialog::renderResults()
{
    m_panel->setVisible(m_resultsShown);
    // takeAt() hands the layout item over, so it is deleted here. The row widget goes with
    // deleteLater(), since this can run inside that row's own tap handler. Deleting it at once
    // would destroy the handler and the client copy that selectCompany() still uses afterwards.
    while (QLayoutItem *item = m_resultRows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QString line;
    // The order matters: a running search hides older results, and an error comes before "nothing
    // found", because a failed search may leave the list empty too. An empty line means there are
    // rows to show.
    if (m_searching)
        line = QStringLiteral("搜索中...");
    else if (m_searchError)
        line = *m_searchError;
    else if (m_results.empty())
        line = QStringLiteral("未找到匹配的公司");
    m_panelLine->setPlainText(line);
    m_panelLine->setStyleFn([error = !m_searching && m_searchError.has_value()](const AppPalette &p) {
        return textStyle(13, QFont::Normal, error ? p.danger : p.textSecondary);
    });
    m_panelLine->setVisible(!line.isEmpty());
    const bool list = line.isEmpty();
    // QScrollArea::setWidget() puts the list inside its viewport, so the scroll area is the list's
    // grandparent. Another layer in between would make this hide the wrong widget.
    m_resultList->parentWidget()->parentWidget()->setVisible(list);
    if (!list)
        return;
    QPointer<ContractFormDialog> self(this);
    for (const Client &client : m_results) {
        // The client is captured by value, because m_results may be replaced while the row still
        // exists.
        m_resultRows->addWidget(new CompanyResultRow(client, [self, client] {
            if (self)
                self->selectCompany(client);
        }, m_resultList));
    }
    const int rows = int(m_results.size());
    // The height follows the number of rows up to the limit: two rows give 96, four would need 192
    // and get 150 with scrolling.
    m_resultList->parentWidget()->parentWidget()->setFixedHeight(qMin(150, rows * 48));
}

// Used by both the result rows and the picker. State is changed first, then drawn, and the loads
// come last, because they compare their company with m_companyId when they return.
void ContractFormDialog::selectCompany(const Client &client)
{
    // Stopping the timer drops a search that has not started; the new generation drops a reply
    // that is still coming. Either could otherwise open the panel over the choice.
    m_searchTimer->stop();
    ++m_searchGeneration;
    m_searching = false;
    m_searchError.reset();
    m_companyId = client.id;
    m_companyName = client.name;
    m_settingSearchText = true;
    m_search->setText(client.name);
    m_settingSearchText = false;
    m_resultsShown = false;
    // A deal and a contact belong to the former company, so both are dropped with their lists.
    // This also happens when the same company is picked again.
    m_dealId.reset();
    m_contactId.reset();
    m_dealOptions.clear();
    m_contacts.clear();
    renderResults();
    renderDeals();
    renderContacts();
    auto deals = loadWonProjectsForContract(client.id);
    Q_UNUSED(deals);
    auto contacts = loadCompanyContactsForContract(client.id);
    Q_UNUSED(contacts);
}

void ContractFormDialog::openCompanyPicker()
{
    QPointer<ContractFormDialog> self(this);
    ClientPickerDialog::open(this, m_companyId, [self](const Client &client) {
        // The picker may answer after the form has closed or gone; such a choice is ignored.
        if (self && !self->m_closed)
            self->selectCompany(client);
    });
}

// ---------------------------------------------------------------- deal and contact

QCoro::Task<> ContractFormDialog::loadWonProjectsForContract(QString companyId)
{
    QPointer<ContractFormDialog> self(this);
    std::vector<Project> deals;
    bool threw = false;
    try {
        auto listing = projectRepository()->listByCompany(companyId);
        deals = co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("加载合同商机列表失败"), kTag, describeException(std::current_exception()));
        threw = true;
    }
    // If the user has switched from company A to B, the reply for A is dropped, so B never shows
    // A's deals.
    if (!self || m_closed || m_companyId != companyId)
        co_return;
    // A failed load leaves an empty list, so the note about missing deals appears and the error is
    // only logged. m_dealId is untouched, so an edit still sends the deal it had.
    m_dealOptions = threw ? std::vector<DealOption>{} : buildWonProjectOptions(deals, m_args.contract, companyId);
    renderDeals();
}

QCoro::Task<> ContractFormDialog::loadCompanyContactsForContract(QString companyId)
{
    QPointer<ContractFormDialog> self(this);
    std::optional<std::vector<Contact>> contacts;
    try {
        auto listing = contactRepository()->listByClient(companyId);
        contacts = co_await listing;
    } catch (...) {
        // Unlike the deals, a failure here changes nothing on screen; the signing contact is
        // optional, and saving goes on without the list.
        co_return; // the list stays as it was
    }
    if (!self || m_closed || m_companyId != companyId)
        co_return;
    if (contacts)
        m_contacts = std::move(*contacts);
    renderContacts();
}

void ContractFormDialog::renderDeals()
{
    QVariantList ids;
    for (const auto &o : m_dealOptions)
        ids.append(o.first);
    // Items go in before the value, so the selected id can be matched against the new list.
    // Dropdown and note are then shown in turn, never both.
    m_deal->setItems(ids);
    m_deal->setValue(m_dealId ? QVariant(*m_dealId) : QVariant());
    m_deal->setVisible(!m_dealOptions.empty());
    m_noDeal->setVisible(m_dealOptions.empty());
}

void ContractFormDialog::renderContacts()
{
    setSigningContactItems(m_contact, m_contacts, m_contactId);
}

QCoro::Task<> ContractFormDialog::openSigningContactForm()
{
    QPointer<ContractFormDialog> self(this);
    // The new contact is created for a company, so both its id and its name must be known;
    // otherwise a toast asks for the company first.
    if (!m_companyId || m_companyId->isEmpty() || !m_companyName || m_companyName->isEmpty()) {
        showWarningToast(this, QStringLiteral("请先选择公司"));
        co_return;
    }
    // The list as it stood before the form opened. The same-name check has to compare against it,
    // since the stored list will contain the new contact itself.
    const std::vector<Contact> before = m_contacts;
    auto opening = SigningContactForm::open(this, *m_companyId, *m_companyName, createContactForClient);
    const std::optional<SigningContactResult> created = co_await opening;
    if (!self || m_closed || !created)
        co_return;
    const auto note = sameNameConflictNote(before, created->contact, created->typed, contractDialogContactLabels());
    storeCreatedContact(m_contacts, created->contact);
    // Set before drawing, so the new contact appears selected straight away.
    m_contactId = created->contact.id;
    renderContacts();
    if (note)
        showWarningToast(this, *note);
}

// ---------------------------------------------------------------- show

QCoro::Task<bool> ContractFormDialog::show(QWidget *context, ContractFormArgs args)
{
    // The close callback is needed to build the dialog, but the route exists only once the dialog
    // is framed. The shared holder lets the callback find the route that is filled in later.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    // Starts as false, so a route that ends without close() being called still answers false.
    auto answer = std::make_shared<bool>(false);
    auto onClose = [route, answer](bool saved) {
        *answer = saved;
        // The holder may still be empty or its route gone, and a finished route must not be
        // finished again.
        if (*route && !(*route)->isFinished())
            (*route)->finish(saved ? 1 : 0);
    };
    auto *dialog = new ContractFormDialog(std::move(args), onClose);
    QPointer<ContractFormDialog> guard(dialog);
    // Serves both the frame's close button and the dismissal of the route, so each passes the busy
    // test in cancel() and cannot end the dialog during a write.
    const std::function<void()> cancel = [guard] {
        if (guard)
            guard->cancel();
    };
    DialogFrame::Options frame;
    frame.title = dialog->title();
    frame.content = dialog;
    // The buttons go to the frame separately from the content, so they stay apart from the form's
    // own column.
    frame.actions = dialog->actions();
    // The frame keeps its 320–560 clamp; three 160-wide date boxes fit.
    frame.width = requestedWidth;
    frame.onClose = cancel;
    *route = presentDialogFrame(context, std::move(frame));
    (*route)->setObjectName(QStringLiteral("contractFormRoute"));
    (*route)->setOnDismiss(cancel);
    auto answering = (*route)->answer();
    co_await answering;
    // The result is read from the shared answer, not from the number the route was finished with.
    co_return bool(*answer);
}

} // namespace corvana

#include "moc_contract_form_dialog.cpp"
