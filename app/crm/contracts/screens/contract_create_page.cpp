/*
 * Runs a two-step dialog, first a congratulation and then the contract form, and answers whether a
 * contract was created. Both bodies are built once up front, and showFrame moves the one for the
 * current step into a fresh frame, so entries survive going back and forth. Contacts and deals
 * load in the background and are rendered into the form when they arrive. Saving checks the form,
 * passes fieldMap to the submit callback and closes through finish. The coroutines check after
 * each wait that the page still exists and is not finished before they touch its members.
 */
#include "app/crm/contracts/screens/contract_create_page.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/contacts/record/same_name_merge.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_input_dialog.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

const QString kCreateTag = QStringLiteral("ContractCreate");
// A marker among the deal ids in the dropdown. It has to be caught before a choice is stored in
// m_dealId, or it would be saved as the contract's deal.
const QString addNewKey = QStringLiteral("__add_new__");

// A box tinted with the accent (or success) colour.
class TintBox : public QWidget
{
public:
    // The role points to a member of the palette instead of holding a colour. It is resolved on
    // each paint, so the box follows a change of theme when it is next drawn.
    TintBox(QColor AppPalette::*role, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_role(role)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        paintFramedBox(p, this, withAlpha(palette.*m_role, 0.08), withAlpha(palette.*m_role, 0.2), 8);
    }

private:
    QColor AppPalette::*m_role;
};

// Takes over the field by giving it the new box as parent. The box itself has no parent until the
// caller adds it to a layout.
QWidget *labelledRow(const QString &text, bool required, QWidget *field)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FormFieldLabel(text, required, box, QFont::Medium));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QWidget *columns(QList<QWidget *> parts)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget *w : parts) {
        w->setParent(row);
        // Equal stretch shares the width evenly, and top alignment keeps the labels level when
        // neighbouring fields differ in height.
        layout->addWidget(w, 1, Qt::AlignTop);
    }
    return row;
}

// Shows a value the user cannot change here. A long value is cut to one line, so the row keeps its
// height.
QWidget *lockedRow(Glyph glyph, const QString &name, const QString &value)
{
    auto *row = new TintBox(&AppPalette::textSecondary);
    row->setObjectName(QStringLiteral("lockedRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    layout->addWidget(IconButton::mark(glyph, 16, &AppPalette::textSecondary, row));
    layout->addWidget(toneLabel(name, 12, QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, row));
    auto *v = toneLabel(value, 13, QFont::Medium, [](const AppPalette &p) { return p.textPrimary; }, row);
    v->setMaxLines(1);
    layout->addWidget(v, 1);
    layout->addWidget(IconButton::mark(Glyph::lock, 14, &AppPalette::textTertiary, row));
    return row;
}

} // namespace

ContractCreatePage::ContractCreatePage(ContractCreateArgs args, DialogRoute *route)
    : QObject(route)
    , m_args(std::move(args))
    , m_route(route)
{
    setObjectName(QStringLiteral("contractCreatePage"));
    // The order below matters. The form reads the date values and the deal id while it is built,
    // showFrame needs both bodies, and the loaders render into dropdowns that buildForm creates.
    // The default end is 365 days on, not a calendar year: from 10 January 2024 it falls on 9
    // January 2025, because of the leap day.
    const DateTime now = DateTime::now();
    m_dateValues.insert(QStringLiteral("signed"), now);
    m_dateValues.insert(QStringLiteral("start"), now);
    m_dateValues.insert(QStringLiteral("end"), now.addSeconds(365LL * 24 * 3600));
    m_dealId = m_args.projectId;
    m_congrats = buildCongrats();
    m_form = buildForm();
    showFrame();
    // A QCoro task starts at once and keeps running after its handle is dropped, so both loads go
    // on in the background while the dialog is already usable.
    auto contacts = loadContacts();
    Q_UNUSED(contacts);
    auto projects = loadProjects();
    Q_UNUSED(projects);
}

ContractCreatePage::~ContractCreatePage()
{
    // The body of the step not on screen belongs to no frame.
    for (QWidget *w : {m_congrats.data(), m_form.data()})
        if (w && !w->parent())
            delete w;
    // The same holds for the buttons. Those in the current frame have a parent and are deleted
    // with it, and a QPointer whose widget is already gone reads as null, so nothing is deleted
    // twice.
    for (CorvanaButton *b : {m_later.data(), m_create.data(), m_cancel.data(), m_save.data()})
        if (b && !b->parent())
            delete b;
}

QWidget *ContractCreatePage::buildCongrats()
{
    // The callbacks hold a guarded pointer, because a button may still exist when the page is
    // already gone.
    QPointer<ContractCreatePage> self(this);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("congratsView"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(IconButton::mark(Glyph::trophy, 28, &AppPalette::warning, view));
    heading->addWidget(toneLabel(QStringLiteral("销售阶段已更新"), 16, QFont::Bold, [](const AppPalette &p) { return p.textPrimary; },
                             view));
    heading->addStretch();
    column->addLayout(heading);
    auto *box = new TintBox(&AppPalette::success, view);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 10, 12, 10);
    boxRow->setSpacing(10);
    boxRow->addWidget(IconButton::mark(Glyph::checkCircle, 20, &AppPalette::success, box), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(toneLabel(QStringLiteral("销售阶段已更新为「已成交」"), 13, QFont::Medium,
                           [](const AppPalette &p) { return p.textPrimary; }, box));
    auto *question = toneLabel(QStringLiteral("是否为「") + m_args.companyName + QStringLiteral("」创建合同？"), 13,
                           QFont::Normal, [](const AppPalette &p) { return p.textSecondary; }, box);
    question->setObjectName(QStringLiteral("congratsQuestion"));
    question->setWordWrap(true);
    lines->addWidget(question);
    boxRow->addLayout(lines, 1);
    column->addWidget(box);
    // The deal box needs both the id and the name; with only one of them it is left out.
    if (m_args.projectId && m_args.projectName) {
        auto *deal = new TintBox(&AppPalette::accent, view);
        deal->setObjectName(QStringLiteral("congratsDeal"));
        auto *dealRow = new QHBoxLayout(deal);
        dealRow->setContentsMargins(12, 8, 12, 8);
        dealRow->addWidget(IconButton::mark(Glyph::folder, 16, &AppPalette::accent, deal));
        auto *text = toneLabel(QStringLiteral("关联商机：") + *m_args.projectName, 13, QFont::Normal,
                           [](const AppPalette &p) { return p.textPrimary; }, deal);
        text->setMaxLines(1);
        dealRow->addWidget(text, 1);
        column->addWidget(deal);
    }
    auto *note = toneLabel(QStringLiteral("创建合同后，系统将自动跟踪合同到期时间，并在到期前发送提醒通知。"), 12, QFont::Normal,
                       [](const AppPalette &p) { return p.textSecondary; }, view);
    note->setWordWrap(true);
    column->addWidget(note);
    // Created without a parent, as the buttons belong to the frame and not to this body; showFrame
    // puts them there and takes them out again.
    m_later = new CorvanaButton(QStringLiteral("暂不创建"), [self] {
        if (self)
            self->dismiss();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_later->setObjectName(QStringLiteral("laterButton"));
    m_create = new CorvanaButton(QStringLiteral("创建合同"), [self] {
        if (self)
            self->setStep(1);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_create->setObjectName(QStringLiteral("toFormButton"));
    return view;
}

QWidget *ContractCreatePage::buildForm()
{
    QPointer<ContractCreatePage> self(this);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("createFormView"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Registers each field in m_fields under its key. fieldMap and saveNewContract look fields up
    // by the same key and use the pointer without a check, so a key changed here has to change
    // there too.
    auto text = [this](const QString &key, const QString &hint, const QString &value, int lines = 1) {
        return compactTextField(m_fields, key, hint, value, lines);
    };

    m_back = new CorvanaButton(QStringLiteral("返回"), [self] {
        // Going back is blocked during a save, since the form has to stay on screen until the
        // outcome is known.
        if (self && !self->m_saving)
            self->setStep(0);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, view);
    m_back->setIcon(glyphIcon(Glyph::arrowBack));
    m_back->setObjectName(QStringLiteral("backButton"));
    column->addWidget(m_back, 0, Qt::AlignLeft);
    column->addWidget(lockedRow(Glyph::company, QStringLiteral("公司"), m_args.companyName));
    if (m_args.projectName)
        column->addWidget(lockedRow(Glyph::folder, QStringLiteral("商机"), *m_args.projectName));
    column->addWidget(new DividerLine(Qt::Horizontal, view));
    column->addWidget(labelledRow(QStringLiteral("合同标题"), true,
                               text(QStringLiteral("title"), QStringLiteral("输入合同标题"),
                                    m_args.companyName + QStringLiteral(" 合同"))));

    FormDropdown::Options deal;
    deal.placeholder = QStringLiteral("请选择商机");
    // The name of the given project is the fallback for an id that is not among the loaded
    // options. A page opened for deal "d1" shows that name from the start, before loadProjects has
    // delivered anything, and the bare id appears only if no name was given.
    deal.labelOf = [this](const QVariant &v) {
        const QString id = v.toString();
        if (id == addNewKey)
            return QStringLiteral("＋ 新建商机...");
        for (const auto &o : m_dealOptions)
            if (o.first == id)
                return o.second;
        return m_args.projectName.value_or(id);
    };
    deal.onChanged = [self](const QVariant &v) {
        if (!self || !v.isValid())
            return;
        // The marker opens the prompt and leaves m_dealId as it was, so cancelling the prompt
        // keeps the earlier deal.
        if (v.toString() == addNewKey) {
            auto prompting = self->promptNewProject();
            Q_UNUSED(prompting);
            return;
        }
        self->m_dealId = v.toString();
        self->renderDeals();
    };
    m_deal = new FormDropdown(std::move(deal));
    m_deal->setObjectName(QStringLiteral("dealSelect"));
    column->addWidget(labelledRow(QStringLiteral("关联商机"), true, m_deal));

    FormDropdown::Options type;
    for (const auto &[key, name] : contractTypes())
        type.items.append(key);
    type.value = m_contractType;
    type.labelOf = [](const QVariant &v) { return contractTypeLabel(v.toString()); };
    type.onChanged = [self](const QVariant &v) {
        if (!self)
            return;
        self->m_contractType = v.toString();
        // The choice is written back to the dropdown here, next to the member that fieldMap reads,
        // so the two stay in step.
        self->m_type->setValue(v);
    };
    m_type = new FormDropdown(std::move(type));
    m_type->setObjectName(QStringLiteral("typeSelect"));
    column->addWidget(columns({labelledRow(QStringLiteral("合同编号"), false, text(QStringLiteral("number"), QStringLiteral("可选"), {})),
                               labelledRow(QStringLiteral("合同类型"), false, m_type)}));

    // The select is given the address of m_contacts. The later load and a newly created contact
    // change that same vector in place, so it must not be replaced by another object.
    m_contact = signingContactSelect(&m_contacts, [self] {
        if (self) {
            auto opening = self->openSigningContactForm();
            Q_UNUSED(opening);
        }
    }, [self](std::optional<QString> id) {
        if (!self)
            return;
        self->m_contactId = std::move(id);
        self->renderContacts();
    });
    column->addWidget(columns({labelledRow(QStringLiteral("金额 (CNY)"), false, text(QStringLiteral("amount"), QStringLiteral("0.00"), {})),
                               labelledRow(QStringLiteral("签约联系人"), false, m_contact)}));

    QList<QWidget *> dateParts;
    for (const auto &[kind, f] : contractDateFields(m_dateValues, [self](const QString &k) {
        if (self) {
            auto picking = self->pickDate(k);
            Q_UNUSED(picking);
        }
    }, [self](const QString &k) {
        if (self)
            self->clearDate(k);
    }, true)) {
        // Kept by kind ("signed", "start", "end"), the same keys as in m_dateValues, so that
        // setDate can update the value and its field together.
        m_dates.insert(kind, f);
        dateParts.append(f);
    }
    column->addWidget(columns(dateParts));
    m_dateError = toneLabel(QStringLiteral("生效日期不能晚于到期日期"), 12, QFont::Normal, [](const AppPalette &p) { return p.danger; },
                        view);
    m_dateError->setObjectName(QStringLiteral("dateError"));
    m_dateError->hide();
    column->addWidget(m_dateError);

    m_renewable = new ToggleSwitch(m_isRenewable, [self](bool on) {
        if (!self)
            return;
        self->m_isRenewable = on;
        self->m_renewable->setValue(on);
    });
    column->addWidget(renewableRow(m_renewable, labelledRow(QStringLiteral("提醒天数"), false,
                                                         text(QStringLiteral("reminder"), QStringLiteral("30"),
                                                              QStringLiteral("30")))));
    column->addWidget(labelledRow(QStringLiteral("付款条件"), false,
                               text(QStringLiteral("terms"), QStringLiteral("可选，如：签约后30天内付款"), {})));
    column->addWidget(labelledRow(QStringLiteral("备注"), false, text(QStringLiteral("notes"), QStringLiteral("可选备注..."), {}, 3)));

    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self)
            self->dismiss();
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save = new CorvanaButton(QStringLiteral("创建合同"), [self] {
        if (self && !self->m_saving) {
            auto saving = self->saveNewContract();
            Q_UNUSED(saving);
        }
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // Fills the dropdowns before anything is loaded: the deals then offer only the entry for a new
    // one, and the contacts come from a list that is still empty.
    renderDeals();
    renderContacts();
    return view;
}

QWidget *ContractCreatePage::dateErrorLine() const
{
    return m_dateError;
}

const std::optional<DateTime> &ContractCreatePage::dateValue(const QString &kind) const
{
    // The method returns a reference, so an unknown kind needs an object that outlives the call.
    // For a known kind the reference points into m_dateValues; copy the value if it has to survive
    // a later date change.
    static const std::optional<DateTime> none;
    const auto found = m_dateValues.constFind(kind);
    return found == m_dateValues.constEnd() ? none : *found;
}

void ContractCreatePage::setStep(int step)
{
    // Once the dialog has answered, a late click must not build another frame.
    if (m_finished || step == m_step)
        return;
    m_step = step;
    showFrame();
}

void ContractCreatePage::showFrame()
{
    if (!m_route)
        return;
    // The bodies and buttons outlive the frame they were in.
    for (QWidget *w : {m_congrats.data(), m_form.data()})
        if (w) {
            // Body and buttons leave the old frame before the new one replaces it. A widget still
            // parented to a frame is deleted together with it, and what the user had typed would
            // go too.
            w->hide();
            w->setParent(nullptr);
        }
    for (CorvanaButton *b : {m_later.data(), m_create.data(), m_cancel.data(), m_save.data()})
        if (b) {
            b->hide();
            b->setParent(nullptr);
        }
    QPointer<ContractCreatePage> self(this);
    DialogFrame::Options frame;
    if (m_step == 0) {
        frame.title = QStringLiteral("恭喜成交！");
        frame.width = 420;
        frame.content = m_congrats;
        frame.actions = {m_later, m_create};
    } else {
        frame.title = QStringLiteral("创建合同");
        frame.width = 600; // the frame keeps it within 560
        frame.content = m_form;
        frame.actions = {m_cancel, m_save};
    }
    frame.onClose = [self] {
        if (self)
            self->dismiss();
    };
    // A widget hidden explicitly stays hidden even when its new parent is shown, so the body and
    // the buttons have to be shown again. This happens before the options are moved into the
    // DialogFrame, while the pointers are still in them.
    frame.content->show();
    for (QWidget *b : frame.actions)
        b->show();
    auto *panel = new DialogFrame(std::move(frame));
    panel->setObjectName(m_step == 0 ? QStringLiteral("congratsFrame") : QStringLiteral("createFormFrame"));
    m_route->setContent(panel);
    ThemeProvider::restyleTree(m_route);
}

void ContractCreatePage::finish(bool created)
{
    // The first answer wins. The flag is set before the route is closed, so a dismissal arriving
    // during or after the closing finds it set and changes nothing. The route's code is 1 for a
    // created contract and 0 otherwise.
    if (m_finished)
        return;
    m_finished = true;
    if (m_route && !m_route->isFinished())
        m_route->finish(created ? 1 : 0);
}

void ContractCreatePage::dismiss()
{
    // The contract (and its won deal) may be stored by the running submit:
    // closing now would answer false for it.
    if (m_saving)
        return;
    finish(false);
}

QCoro::Task<> ContractCreatePage::loadContacts()
{
    QPointer<ContractCreatePage> self(this);
    if (!m_args.loadContacts)
        co_return;
    std::vector<Contact> contacts;
    try {
        auto loading = m_args.loadContacts(m_args.companyId);
        contacts = co_await loading;
    } catch (...) {
        // A failed load is not reported: the contact list stays empty, and the form can still be
        // saved because a contact is optional.
        co_return;
    }
    // The guarded pointer is tested first, because m_finished is itself a member of a page that
    // may be gone.
    if (!self || m_finished)
        co_return;
    m_contacts = std::move(contacts);
    renderContacts();
}

QCoro::Task<> ContractCreatePage::loadProjects()
{
    QPointer<ContractCreatePage> self(this);
    if (!m_args.loadProjects)
        co_return;
    std::vector<DealOption> options;
    try {
        auto loading = m_args.loadProjects(m_args.companyId);
        options = co_await loading;
    } catch (...) {
        co_return;
    }
    if (!self || m_finished)
        co_return;
    m_dealOptions = std::move(options);
    // Preselects the first deal only if none is set. With options d1 and d2 and no deal given, d1
    // is chosen; a deal passed in the arguments or picked while the list was loading stays, even
    // if the list does not contain it.
    if (!m_dealId && !m_dealOptions.empty())
        m_dealId = m_dealOptions.front().first;
    renderDeals();
}

void ContractCreatePage::renderDeals()
{
    QVariantList ids;
    for (const auto &o : m_dealOptions)
        ids.append(o.first);
    // The entry for a new deal comes last and is there even with no deals loaded. An invalid
    // QVariant stands for no selection.
    ids.append(addNewKey);
    m_deal->setItems(ids);
    m_deal->setValue(m_dealId ? QVariant(*m_dealId) : QVariant());
}

void ContractCreatePage::renderContacts()
{
    setSigningContactItems(m_contact, m_contacts, m_contactId);
}

// The kind is taken by value, since the coroutine is suspended while the picker is open and a
// reference could outlive its string. Closing the picker without a choice keeps the old date.
QCoro::Task<> ContractCreatePage::pickDate(QString kind)
{
    QPointer<ContractCreatePage> self(this);
    auto picking = pickContractDay(m_form, m_dateValues.value(kind), kind == u"end");
    const std::optional<DateTime> picked = co_await picking;
    if (!self || m_finished || !picked)
        co_return;
    setDate(kind, picked);
    // Any picked date takes the error away, without checking the order again; the next save does
    // that.
    m_dateError->hide();
}

void ContractCreatePage::clearDate(const QString &kind)
{
    setDate(kind, std::nullopt);
}

void ContractCreatePage::setDate(const QString &kind, const std::optional<DateTime> &date)
{
    if (!m_dates.contains(kind))
        return;
    // The value is stored for fieldMap and the field redrawn in one place. Clearing stores an
    // empty value under the kind, which makes fieldMap leave that key out. An unknown kind is
    // ignored.
    m_dateValues.insert(kind, date);
    m_dates.value(kind)->setDate(date);
}

QCoro::Task<> ContractCreatePage::promptNewProject()
{
    QPointer<ContractCreatePage> self(this);
    TextInputDialog::Options options;
    options.title = QStringLiteral("新建商机");
    options.hint = QStringLiteral("商机名称");
    options.initialText = m_args.companyName + QStringLiteral(" 商机");
    // The ids given to submit tell the buttons apart: only "create" goes on below, while "cancel"
    // or a closed dialog ends the coroutine.
    options.actions = [](QWidget *, std::function<void(QString)> submit) {
        auto *cancel = new TextButton(QStringLiteral("取消"), [submit] { submit(QStringLiteral("cancel")); });
        auto *create = new TextButton(QStringLiteral("创建"), [submit] { submit(QStringLiteral("create")); });
        cancel->setObjectName(QStringLiteral("promptCancel"));
        create->setObjectName(QStringLiteral("promptCreate"));
        return QList<QWidget *>{cancel, create};
    };
    auto asking = TextInputDialog::show(m_form, std::move(options));
    const std::optional<TextDialogResult> answer = co_await asking;
    if (!self || m_finished || !answer || answer->id != u"create")
        co_return;
    const QString name = answer->text.trimmed();
    // A name of blanks only ends here without a message, and no deal is created.
    if (name.isEmpty() || !m_args.createProject)
        co_return;
    std::optional<DealOption> created;
    try {
        auto creating = m_args.createProject(m_args.companyId, name);
        created = co_await creating;
    } catch (...) {
        Logger::error(QStringLiteral("创建商机失败"), kCreateTag, describeException(std::current_exception()));
    }
    if (!self || m_finished)
        co_return;
    // Reached both when the callback threw, which has been logged above, and when it returned
    // nothing; the user sees the same alert, and the earlier deal selection stays.
    if (!created) {
        showFormAlert(m_form, QStringLiteral("商机创建失败"));
        co_return;
    }
    m_dealOptions.push_back(*created);
    m_dealId = created->first;
    renderDeals();
}

QCoro::Task<> ContractCreatePage::openSigningContactForm()
{
    QPointer<ContractCreatePage> self(this);
    // A copy taken before the wait, so the name check compares with the contacts as they were when
    // the form opened. The new contact is not among them and cannot be reported as a conflict with
    // itself.
    const std::vector<Contact> before = m_contacts;
    auto opening = SigningContactForm::open(m_form, m_args.companyId, m_args.companyName, m_args.createContact);
    const std::optional<SigningContactResult> created = co_await opening;
    if (!self || m_finished || !created)
        co_return;
    const auto note = sameNameConflictNote(before, created->contact, created->typed, contractDialogContactLabels());
    storeCreatedContact(m_contacts, created->contact);
    // The new contact becomes the chosen one at once. The warning follows afterwards, so a name
    // conflict informs the user but does not undo the creation.
    m_contactId = created->contact.id;
    renderContacts();
    if (note)
        showWarningToast(m_form, *note);
}

Json ContractCreatePage::fieldMap() const
{
    // Optional values left blank are omitted rather than sent as empty text: without an amount the
    // map has no "amount" key. Relies on saveNewContract having checked the form, since an amount
    // or reminder that does not parse would be dropped here without a word.
    auto trimmed = [this](const QString &key) { return m_fields.value(key)->text().trimmed(); };
    Json m = Json::object();
    m["company_id"] = json::toStd(m_args.companyId);
    m["title"] = json::toStd(trimmed(QStringLiteral("title")));
    m["contract_type"] = json::toStd(m_contractType);
    // Set explicitly because the local repository stores a contract without a status as "draft",
    // which its statistics do not count as active.
    m["status"] = "active";
    if (const QString number = trimmed(QStringLiteral("number")); !number.isEmpty())
        m["contract_no"] = json::toStd(number);
    if (const auto amount = parseContractAmount(m_fields.value(QStringLiteral("amount"))->text()); amount.value)
        m["amount"] = json::toStd(contractAmountText(*amount.value));
    m["currency"] = "CNY";
    // Pairs the page's short kinds with the field names of the contract; a cleared date adds no
    // key.
    for (const auto &[kind, key] : {std::pair{"signed", "signed_date"}, std::pair{"start", "start_date"},
                                    std::pair{"end", "end_date"}}) {
        if (const auto date = m_dateValues.value(QString::fromLatin1(kind)))
            m[key] = json::toStd(date->toIso8601String());
    }
    m["is_renewable"] = m_isRenewable;
    if (const auto reminder = parseReminderDays(m_fields.value(QStringLiteral("reminder"))->text()); reminder.value)
        m["reminder_days"] = *reminder.value;
    if (const QString terms = trimmed(QStringLiteral("terms")); !terms.isEmpty())
        m["payment_terms"] = json::toStd(terms);
    if (const QString notes = trimmed(QStringLiteral("notes")); !notes.isEmpty())
        m["notes"] = json::toStd(notes);
    m["project_id"] = json::toStd(m_dealId.value_or(QString()));
    if (m_contactId)
        m["customer_id"] = json::toStd(*m_contactId);
    return m;
}

QCoro::Task<> ContractCreatePage::saveNewContract()
{
    QPointer<ContractCreatePage> self(this);
    // The checks run before the form is locked, so each refusal simply returns and leaves the form
    // editable. Only the first problem found is shown.
    if (m_fields.value(QStringLiteral("title"))->text().trimmed().isEmpty()) {
        showFormAlert(m_form, QStringLiteral("请输入合同标题"));
        co_return;
    }
    if (const auto amount = parseContractAmount(m_fields.value(QStringLiteral("amount"))->text()); amount.error) {
        showFormAlert(m_form, *amount.error);
        co_return;
    }
    if (!m_dealId || m_dealId->isEmpty()) {
        showFormAlert(m_form, QStringLiteral("请选择关联商机（合同必须关联商机）"));
        co_return;
    }
    // The form dialog's date rule holds here too: an end before the start is no contract term.
    const auto start = m_dateValues.value(QStringLiteral("start"));
    const auto end = m_dateValues.value(QStringLiteral("end"));
    // Compares days, not times. With a start on 10 May at 18:00, an end on 10 May at 00:00 passes
    // and one on 9 May is refused. If either date is cleared, there is nothing to compare.
    if (start && end && end->date() < start->date()) {
        m_dateError->show();
        co_return;
    }
    if (const auto reminder = parseReminderDays(m_fields.value(QStringLiteral("reminder"))->text()); reminder.error) {
        showFormAlert(m_form, *reminder.error);
        co_return;
    }
    // Set before the first wait. From here on dismiss, the back button and a second click on save
    // do nothing, so the form is submitted once and the dialog cannot close before the outcome is
    // known.
    m_saving = true;
    m_save->setLoading(true);
    m_cancel->setEnabled(false);
    m_back->setEnabled(false);
    std::optional<Contract> stored;
    try {
        auto submitting = m_args.submit(fieldMap());
        stored = co_await submitting;
    } catch (...) {
        Logger::error(QStringLiteral("创建合同失败"), kCreateTag, describeException(std::current_exception()));
    }
    // If the page is gone, its buttons must not be touched; the submit itself has already run to
    // its end.
    if (!self || m_finished)
        co_return;
    m_saving = false;
    m_save->setLoading(false);
    m_cancel->setEnabled(true);
    m_back->setEnabled(true);
    // An exception and an empty result are treated alike. The form is unlocked again by now with
    // its entries intact, so the user can retry.
    if (!stored) {
        showFormAlert(m_form, QStringLiteral("保存失败，请稍后重试"));
        co_return;
    }
    finish(true);
}

QCoro::Task<bool> showContractCreateDialog(QWidget *context, ContractCreateArgs args)
{
    auto *route = new DialogRoute(context);
    route->setObjectName(QStringLiteral("contractCreateRoute"));
    // The page is a child of the route and is deleted with it; no one else has to free it.
    auto *page = new ContractCreatePage(std::move(args), route);
    QPointer<ContractCreatePage> guard(page);
    // A dismissal of the route goes through the page, so the rule against closing during a save
    // holds for it too. It is set before the route is presented, so no early dismissal is missed.
    route->setOnDismiss([guard] {
        if (guard)
            guard->dismiss();
    });
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    // Only a stored contract gives code 1; any other way of closing the dialog answers false.
    co_return code == 1;
}

} // namespace corvana

#include "moc_contract_create_page.cpp"
