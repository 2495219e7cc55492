/*
 * Collects the details of a new signing contact, has it created through a callback, and hands back
 * the created contact together with the values that were typed. SigningContactForm::open puts the
 * form into a dialog and waits; cancelling and a successful create both end in close(), which
 * reports once and finishes the dialog. The free functions at the end serve the dropdown from
 * which a contact is picked: its last entry asks for this form instead of choosing someone, and a
 * created contact is stored in the list before the items are set again.
 */
#include "app/crm/contracts/screens/signing_contact_form.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/contracts/screens/contract_form_fields.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Stands among the contact ids as the value of the "add" entry, so it must differ from any real
// id.
const QString addContactKey = QStringLiteral("__add_new__");

// The text fields other than the name, in the order snapshot() joins them. Each key must also be
// registered by the form's constructor, since snapshot() uses the looked-up field without a null
// check. Gender is absent because it lives in a dropdown.
const QStringList &optionalKeys()
{
    static const QStringList keys{QStringLiteral("nickname"), QStringLiteral("department"), QStringLiteral("position"),
                                  QStringLiteral("phone"),    QStringLiteral("email"),      QStringLiteral("wechat"),
                                  QStringLiteral("address"),  QStringLiteral("notes")};
    return keys;
}

// The tinted "添加到: …" line.
class TargetBox : public QWidget
{
public:
    // The company name is for display here; the create callback is given the company id.
    explicit TargetBox(const QString &companyName, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("contactTargetBox"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(IconButton::mark(Glyph::company, 16, &AppPalette::accent, this));
        auto *text = new StyledLabel(QStringLiteral("添加到: ") + companyName, [](const AppPalette &p) {
            return textStyle(13, QFont::Medium, p.textPrimary);
        }, this);
        text->setMaxLines(1);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        paintFramedBox(p, this, withAlpha(palette.accent, 0.08), withAlpha(palette.accent, 0.2), 8);
    }
};

// The box has no parent until the grid takes it in. The field, first made as a child of the form,
// moves under the box so that label and input stay together.
QWidget *labelled(const QString &label, bool required, QWidget *field)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FormFieldLabel(label, required, box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace

// Builds the inputs first, then the two buttons, and takes the opening snapshot last.
SigningContactForm::SigningContactForm(QString companyId, QString companyName, SigningContactCreate create,
                                       std::function<void(std::optional<SigningContactResult>)> onClose,
                                       QWidget *parent)
    : QWidget(parent)
    , m_companyId(std::move(companyId))
    , m_companyName(std::move(companyName))
    , m_createContact(std::move(create))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("signingContactForm"));
    // Makes a field and registers it under its key, which is how the other methods find it. One
    // line leaves minLines at 0; the notes field asks for 2 and so gets both a minimum and a
    // maximum of 2.
    auto text = [this](const QString &key, const QString &hint, int lines = 1) {
        FormTextField::Options o;
        o.hint = hint;
        o.maxLines = lines;
        o.minLines = lines > 1 ? lines : 0;
        o.compact = true;
        auto *f = new FormTextField(std::move(o), this);
        f->setObjectName(key);
        m_fields.insert(key, f);
        return f;
    };
    const QString optional = QStringLiteral("可选");
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // The member is used because the parameter has already been moved from.
    grid->addWidget(new TargetBox(m_companyName, this), 0, 0, 1, 2);
    grid->addWidget(labelled(QStringLiteral("姓名"), true, text(QStringLiteral("name"), QStringLiteral("输入联系人姓名"))),
                    1, 0, 1, 2);
    grid->addWidget(labelled(QStringLiteral("昵称"), false, text(QStringLiteral("nickname"), optional)), 2, 0, Qt::AlignTop);
    FormDropdown::Options gender;
    gender.items = {QStringLiteral("男"), QStringLiteral("女")};
    gender.labelOf = [](const QVariant &v) { return v.toString(); };
    gender.placeholder = optional;
    gender.clearable = true;
    // Writes the pick back into the dropdown, where snapshot() and the create step read it.
    // m_gender is still null when this is set up, but the lambda looks it up through the form when
    // it runs.
    gender.onChanged = [this](const QVariant &v) { m_gender->setValue(v); };
    m_gender = new FormDropdown(std::move(gender), this);
    m_gender->setObjectName(QStringLiteral("gender"));
    grid->addWidget(labelled(QStringLiteral("性别"), false, m_gender), 2, 1, Qt::AlignTop);
    grid->addWidget(labelled(QStringLiteral("部门"), false, text(QStringLiteral("department"), optional)), 3, 0, Qt::AlignTop);
    grid->addWidget(labelled(QStringLiteral("职位"), false, text(QStringLiteral("position"), optional)), 3, 1, Qt::AlignTop);
    grid->addWidget(labelled(QStringLiteral("电话"), false, text(QStringLiteral("phone"), optional)), 4, 0, Qt::AlignTop);
    grid->addWidget(labelled(QStringLiteral("邮箱"), false, text(QStringLiteral("email"), optional)), 4, 1, Qt::AlignTop);
    grid->addWidget(labelled(QStringLiteral("微信"), false, text(QStringLiteral("wechat"), optional)), 5, 0, 1, 2);
    grid->addWidget(labelled(QStringLiteral("地址"), false, text(QStringLiteral("address"), optional)), 6, 0, 1, 2);
    grid->addWidget(labelled(QStringLiteral("备注"), false, text(QStringLiteral("notes"), optional, 2)), 7, 0, 1, 2);

    // The buttons are handed to the dialog frame and are not children of the form, so they may
    // outlive it; their handlers check this pointer first.
    QPointer<SigningContactForm> self(this);
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [self] {
        if (self) {
            auto asking = self->cancel();
            Q_UNUSED(asking);
        }
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_create = new CorvanaButton(QStringLiteral("创建"), [self] {
        // A further press while a create is running is ignored, which keeps one contact from being
        // created twice.
        if (self && !self->m_saving) {
            auto creating = self->createSigningContact();
            Q_UNUSED(creating);
        }
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_cancel->setObjectName(QStringLiteral("contactCancel"));
    m_create->setObjectName(QStringLiteral("contactCreate"));
    // Must come after the fields and the dropdown exist, as snapshot() reads them all. It records
    // the untouched form.
    m_opening = snapshot();
}

// The buttons have no parent yet; whoever takes this list places them.
QList<QWidget *> SigningContactForm::actions() const
{
    return {m_cancel, m_create};
}

// Joins the inputs with a control character that is not normally typed, so that text moving
// between fields still shows: "ab" and "" differ from "a" and "b". Nothing is trimmed, so an added
// space counts as a change.
QString SigningContactForm::snapshot() const
{
    QStringList parts;
    parts << m_fields.value(QStringLiteral("name"))->text();
    for (const QString &key : optionalKeys())
        parts << m_fields.value(key)->text();
    parts << m_gender->value().toString();
    return parts.join(QChar(0x0001));
}

// Text of spaces alone counts as not filled in, so " " gives no value and " a " gives "a".
std::optional<QString> SigningContactForm::trimmedOrNone(const QString &key) const
{
    const QString text = m_fields.value(key)->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The first call wins. The flag is set before the callback runs, so a close that the callback sets
// off returns at once.
void SigningContactForm::close(std::optional<SigningContactResult> result)
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_onClose)
        m_onClose(std::move(result));
}

// Leaves it to confirmDiscardIfDirty to ask, and closes without a result when that calls back.
// Whether the form is dirty is decided now, before the question. A cancel during a running create
// sets m_closed, which makes createSigningContact drop its answer.
QCoro::Task<> SigningContactForm::cancel()
{
    QPointer<SigningContactForm> self(this);
    auto asking = confirmDiscardIfDirty(this, [self] {
        if (self)
            self->close(std::nullopt);
    }, isDirty());
    co_await asking;
}

QCoro::Task<> SigningContactForm::createSigningContact()
{
    QPointer<SigningContactForm> self(this);
    const QString name = m_fields.value(QStringLiteral("name"))->text().trimmed();
    // Checked before the saving state is set, so the form stays ready for another try.
    if (name.isEmpty()) {
        showWarningToast(this, QStringLiteral("请输入联系人姓名"));
        co_return;
    }
    NewContactValues values;
    values.name = name;
    values.nickname = trimmedOrNone(QStringLiteral("nickname"));
    // The value comes from two fixed items, so it needs no trimming; an unset dropdown gives an
    // empty string and thus no gender.
    const QString gender = m_gender->value().toString();
    values.gender = gender.isEmpty() ? std::nullopt : std::optional<QString>(gender);
    values.department = trimmedOrNone(QStringLiteral("department"));
    values.position = trimmedOrNone(QStringLiteral("position"));
    values.phone = trimmedOrNone(QStringLiteral("phone"));
    values.email = trimmedOrNone(QStringLiteral("email"));
    values.wechat = trimmedOrNone(QStringLiteral("wechat"));
    values.address = trimmedOrNone(QStringLiteral("address"));
    values.notes = trimmedOrNone(QStringLiteral("notes"));
    // Built from the input and not from the created contact, so the caller learns what was typed
    // whatever the create step returns.
    const ContactFieldsMap typed = contactFieldsMap(values.nickname, values.gender, values.department, values.position,
                                                    values.phone, values.email, values.wechat, values.address,
                                                    values.notes);
    // Set before the first wait, so a second press already finds the form busy.
    m_saving = true;
    m_create->setLoading(true);
    // Stays empty when the create step returns nothing and when it throws, so both failures take
    // the same path below.
    std::optional<Contact> created;
    try {
        auto creating = m_createContact(m_companyId, values);
        created = co_await creating;
    } catch (...) {
        // A local store that raises is a failed create: the form stays with its input.
        Logger::error(QStringLiteral("创建签约联系人失败"), QStringLiteral("ContractForm"),
                      describeException(std::current_exception()));
        created.reset();
    }
    // Members may be touched only after this check, since the form can be deleted during the wait.
    // If it was closed meanwhile, its answer has already been given.
    if (!self || self->m_closed)
        co_return;
    // Reset before the result is looked at, so that a failed create leaves a usable button and the
    // typed input.
    m_saving = false;
    m_create->setLoading(false);
    if (!created) {
        showErrorToast(this, QStringLiteral("创建失败，请重试"));
        co_return;
    }
    close(SigningContactResult{*created, typed});
}

// Shows the form and waits for the dialog to end. The answer is empty unless a contact was
// created.
QCoro::Task<std::optional<SigningContactResult>> SigningContactForm::open(QWidget *context, QString companyId,
                                                                          QString companyName,
                                                                          SigningContactCreate create)
{
    // The form needs its close callback before the dialog exists, so the callback gets a shared
    // slot that is filled once the dialog is presented. The QPointer inside turns null if the
    // dialog is deleted.
    auto route = std::make_shared<QPointer<DialogRoute>>();
    auto result = std::make_shared<std::optional<SigningContactResult>>();
    auto onClose = [route, result](std::optional<SigningContactResult> value) {
        *result = std::move(value);
        // A dialog that is gone or already finished is left alone. The number passed here is not
        // read below; the answer travels in the shared result.
        if (*route && !(*route)->isFinished())
            (*route)->finish(1);
    };
    auto *form = new SigningContactForm(std::move(companyId), std::move(companyName), std::move(create), onClose);
    QPointer<SigningContactForm> guard(form);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("新增签约联系人");
    frame.content = form;
    frame.actions = form->actions();
    frame.width = dialogWidth;
    // One handler for the close icon and for dismissing, so both go through the same question as
    // the cancel button.
    const std::function<void()> cancel = [guard] {
        if (guard) {
            auto asking = guard->cancel();
            Q_UNUSED(asking);
        }
    };
    frame.onClose = cancel;
    *route = presentDialogFrame(context, std::move(frame));
    (*route)->setObjectName(QStringLiteral("signingContactRoute"));
    // Escape asks as the close icon does; a click outside does nothing.
    (*route)->setDismissOnBackdrop(false);
    (*route)->setOnDismiss(cancel);
    auto answering = (*route)->answer();
    co_await answering;
    // Still empty if the dialog ended without close() being called, which callers see as a cancel.
    co_return std::optional<SigningContactResult>(*result);
}

// The vector behind the pointer must outlive the dropdown: labels are looked up in it when needed,
// so contacts added later get their names without a new dropdown.
FormDropdown *signingContactSelect(const std::vector<Contact> *contacts, std::function<void()> onAdd,
                                   std::function<void(std::optional<QString>)> onPick)
{
    FormDropdown::Options contact;
    contact.placeholder = QStringLiteral("可选");
    contact.clearable = true;
    contact.labelOf = [contacts](const QVariant &v) {
        if (v.toString() == addContactKey)
            return QStringLiteral("新增联系人...");
        for (const Contact &c : *contacts)
            if (c.id == v.toString())
                return c.name;
        // An id that is not in the list is shown as it is.
        return v.toString();
    };
    contact.onChanged = [onAdd = std::move(onAdd), onPick = std::move(onPick)](const QVariant &v) {
        // The "add" entry goes to onAdd and never reaches onPick, so it cannot be taken for a
        // contact id.
        if (v.toString() == addContactKey) {
            onAdd();
            return;
        }
        // A cleared dropdown and an empty text both arrive as no contact.
        onPick(v.isValid() && !v.toString().isEmpty() ? std::optional<QString>(v.toString()) : std::nullopt);
    };
    auto *select = new FormDropdown(std::move(contact));
    select->setObjectName(QStringLiteral("contactSelect"));
    return select;
}

// Replaces a contact of the same id where it stands, otherwise puts the new one first: storing C
// into A, B gives C, A, B, while storing a changed B keeps the order. Call it before
// setSigningContactItems, so that the new id is among the items and has a name.
void storeCreatedContact(std::vector<Contact> &contacts, const Contact &created)
{
    bool replaced = false;
    for (Contact &c : contacts) {
        if (c.id == created.id) {
            c = created;
            replaced = true;
        }
    }
    if (!replaced)
        contacts.insert(contacts.begin(), created);
}

// The "add" entry comes last and is there even with no contacts. The items are set before the
// value, and an invalid QVariant stands for no choice.
void setSigningContactItems(FormDropdown *select, const std::vector<Contact> &contacts,
                            const std::optional<QString> &chosen)
{
    QVariantList ids;
    for (const Contact &c : contacts)
        ids.append(c.id);
    ids.append(addContactKey);
    select->setItems(ids);
    select->setValue(chosen ? QVariant(*chosen) : QVariant());
}

} // namespace corvana

#include "moc_signing_contact_form.cpp"
