/*
 * Provides two contact dialogs, a full one that edits a Contact and a short one that fills a row
 * map, along with the value and email rules they use. Both build their inputs into a map by key,
 * take a snapshot of the untouched form, and later read the inputs back through the same keys.
 * Confirming validates first and then passes a result to close(); cancelling goes through a
 * discard check and passes nullopt. The static show() functions wrap a form in a dialog and return
 * that outcome to the awaiting caller.
 */
#include "app/crm/contacts/widgets/contact_forms.h"

#include "app/crm/clients/forms/client_field_checks.h"
#include "app/crm/clients/forms/text_patterns.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

QString snapshotOf(const Json &values)
{
    return json::dump(values);
}

// Keeps an unset value (null) distinct from a stored empty string in the snapshot.
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

} // namespace

// Tells "cleared" apart from "nothing there". Typed " 经理 " gives "经理"; blank input over a stored
// "经理" gives "", which marks the removal; blank input over an unset or empty value gives nullopt.
std::optional<QString> keepOrClear(const std::optional<QString> &earlier, const QString &typed)
{
    const QString text = trimWhiteSpace(typed);
    if (!text.isEmpty())
        return text;
    if (earlier && !earlier->isEmpty())
        return QString();
    return std::nullopt;
}

bool isValidContactEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(trimWhiteSpace(text)).hasMatch();
}

// ---------------------------------------------------------------- full form

ContactFormDialog::ContactFormDialog(std::optional<Contact> contact, OnClose onClose, QWidget *parent)
    : QWidget(parent)
    , m_contact(std::move(contact))
    , m_onClose(std::move(onClose))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // An empty contact serves when adding, so the fields below are prefilled the same way in both
    // cases.
    const Contact none;
    const Contact &c = m_contact ? *m_contact : none;
    auto add = [&](const QString &key, const QString &label, const QString &hint, const std::optional<QString> &value,
                   int lines = 1) {
        LabeledFieldOptions options;
        options.text = value.value_or(QString());
        options.hint = hint;
        options.maxLines = lines;
        auto built = buildLabeledField(this, label, std::move(options));
        m_fields.insert(key, built.input);
        column->addWidget(built.widget);
        // Typing clears only the field's own error.
        if (key == QStringLiteral("name") || key == QStringLiteral("phone") || key == QStringLiteral("email")) {
            // Only the three fields that save() validates can carry an error set there. The
            // pointer is copied out because `built` ends with this call, and using the input as
            // context ends the connection along with it.
            FormTextField *input = built.input;
            connect(input, &FormTextField::textChanged, input, [input] {
                if (!input->error().isEmpty())
                    input->setError({});
            });
        }
    };
    add(QStringLiteral("name"), QStringLiteral("姓名 *"), QStringLiteral("请输入联系人姓名"), c.name);
    add(QStringLiteral("nickname"), QStringLiteral("昵称"), QStringLiteral("微信昵称或其他称呼"), c.nickname);

    auto *genderBlock = new QWidget(this);
    auto *genderColumn = new QVBoxLayout(genderBlock);
    genderColumn->setContentsMargins(0, 0, 0, 0);
    genderColumn->setSpacing(4);
    genderColumn->addWidget(new StyledLabel(QStringLiteral("性别"), [](const AppPalette &p) {
        return AppTextStyles::captionStrong(p);
    }, genderBlock));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Must be set before refreshGender() below, which derives the chips' selection from it.
    m_gender = c.gender;
    for (const QString &label : {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("未知")}) {
        auto *chip = new ToggleChip(label, false, [this, label] { chooseGender(label); }, genderBlock);
        chip->setAccessibleName(QStringLiteral("性别 ") + label);
        m_genderChips.insert(label, chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    genderColumn->addLayout(chips);
    column->addWidget(genderBlock);
    refreshGender();

    add(QStringLiteral("department"), QStringLiteral("部门"), QStringLiteral("请输入所属部门"), c.department);
    add(QStringLiteral("position"), QStringLiteral("职务"), QStringLiteral("请输入职务或头衔"), c.position);
    add(QStringLiteral("phone"), QStringLiteral("电话"), QStringLiteral("手机或座机，可带分机"), c.phone);
    add(QStringLiteral("wechat"), QStringLiteral("微信"), QStringLiteral("请输入微信号"), c.wechat);
    add(QStringLiteral("email"), QStringLiteral("邮箱"), QStringLiteral("请输入邮箱地址"), c.email);
    add(QStringLiteral("address"), QStringLiteral("地址"), QStringLiteral("请输入联系人地址"), c.address);
    add(QStringLiteral("notes"), QStringLiteral("备注"), QStringLiteral("请输入备注信息"), c.notes, 2);

    // Ours until a dialog frame takes them into its footer.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
        auto cancelling = cancel();
        Q_UNUSED(cancelling);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::medium, this);
    m_save = new CorvanaButton(QStringLiteral("保存"), [this] { save(); }, CorvanaButtonVariant::primary,
                               CorvanaButtonSize::medium, this);
    // Comes last, once the inputs and m_gender hold their starting values; taken earlier, it would
    // not describe the untouched form.
    m_initialSnapshot = snapshot();
}

// "未知" is a label only. It is held as nullopt, so that word never reaches the result.
void ContactFormDialog::chooseGender(const QString &label)
{
    m_gender = label == QStringLiteral("未知") ? std::nullopt : std::optional<QString>(label);
    refreshGender();
}

// m_gender is the single source of the selection: nullopt selects 未知, and a value selects the chip
// whose label equals it.
void ContactFormDialog::refreshGender()
{
    // A stored empty gender selects none of the three.
    for (auto it = m_genderChips.cbegin(); it != m_genderChips.cend(); ++it)
        it.value()->setSelected(it.key() == QStringLiteral("未知") ? !m_gender : m_gender == it.key());
}

// Reads the raw text, so an added trailing space already makes a different snapshot. Every key
// listed must have been added by the constructor, since a missing one would give a null input
// here.
QString ContactFormDialog::snapshot() const
{
    Json values = Json::array();
    for (const char *key : {"name", "nickname", "department", "position", "phone", "wechat", "email", "address", "notes"})
        values.push_back(json::toStd(m_fields.value(QString::fromLatin1(key))->text()));
    values.push_back(textOrNull(m_gender));
    return snapshotOf(values);
}

QList<QWidget *> ContactFormDialog::actions() const
{
    return {m_cancel, m_save};
}

// Runs all the checks before returning, so a blank name and a malformed email are marked together.
// Phone and email may be left blank.
void ContactFormDialog::save()
{
    const QString name = trimWhiteSpace(field(QStringLiteral("name"))->text());
    const QString phone = trimWhiteSpace(field(QStringLiteral("phone"))->text());
    const QString email = trimWhiteSpace(field(QStringLiteral("email"))->text());
    const QString nameError = name.isEmpty() ? QStringLiteral("请输入联系人姓名")
                                             : nameLengthError(QStringLiteral("联系人姓名"), name).value_or(QString());
    const QString phoneError = !phone.isEmpty() && !isPlausiblePhone(phone)
        ? QStringLiteral("请输入有效的电话号码（手机或座机，可带分机）")
        : QString();
    const QString emailError = !email.isEmpty() && !isValidContactEmail(email) ? QStringLiteral("邮箱格式不正确") : QString();
    // Set unconditionally: an empty string removes an error left by an earlier attempt.
    field(QStringLiteral("name"))->setError(nameError);
    field(QStringLiteral("phone"))->setError(phoneError);
    field(QStringLiteral("email"))->setError(emailError);
    if (!nameError.isEmpty() || !phoneError.isEmpty() || !emailError.isEmpty())
        return;
    const Contact none;
    // The stored contact is needed to tell a cleared field from one that was never filled.
    const Contact &c = m_contact ? *m_contact : none;
    auto typed = [&](const char *key) { return field(QString::fromLatin1(key))->text(); };
    ContactFormResult r;
    r.name = name;
    r.nickname = keepOrClear(c.nickname, typed("nickname"));
    r.department = keepOrClear(c.department, typed("department"));
    r.position = keepOrClear(c.position, typed("position"));
    r.phone = keepOrClear(c.phone, typed("phone"));
    r.wechat = keepOrClear(c.wechat, typed("wechat"));
    r.email = keepOrClear(c.email, typed("email"));
    r.address = keepOrClear(c.address, typed("address"));
    r.notes = keepOrClear(c.notes, typed("notes"));
    // With 未知 chosen, a stored "男" becomes "" (cleared), while a contact that had no gender gets
    // nullopt.
    r.gender = m_gender ? m_gender : keepOrClear(c.gender, QString());
    close(std::move(r));
}

// The form may be destroyed while the question is open, so the callback goes through a QPointer
// and not through `this`.
QCoro::Task<> ContactFormDialog::cancel()
{
    QPointer<ContactFormDialog> self(this);
    auto asking = confirmDiscardIfDirty(this, [self] {
        if (self)
            self->close(std::nullopt);
    }, isDirty());
    co_await asking;
}

// nullopt means cancelled; a value means the input passed validation.
void ContactFormDialog::close(std::optional<ContactFormResult> result)
{
    if (m_onClose)
        m_onClose(std::move(result));
}

QCoro::Task<std::optional<ContactFormResult>> ContactFormDialog::show(QWidget *context, std::optional<Contact> contact,
                                                                      FormSave<ContactFormResult> save)
{
    // The title has to be chosen before `contact` is moved into the form below.
    const QString title = contact ? QStringLiteral("编辑联系人") : QStringLiteral("新增联系人");
    auto showing = showFormInDialog<ContactFormResult, ContactFormDialog>(context, title, dialogWidth, [&](auto closeWith) {
        return new ContactFormDialog(std::move(contact), closeWith);
    }, std::move(save));
    co_return co_await showing;
}

// ---------------------------------------------------------------- short form

namespace {

// The order is that of the fields on screen, and the constructor pairs it with its labels by
// position.
const QStringList &quickKeys()
{
    static const QStringList keys{QStringLiteral("name"),       QStringLiteral("position"), QStringLiteral("department"),
                                  QStringLiteral("phone"),      QStringLiteral("email"),    QStringLiteral("wechat"),
                                  QStringLiteral("notes")};
    return keys;
}

} // namespace

QuickContactDialog::QuickContactDialog(std::optional<ContactRowMap> initial, OnClose onClose, QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // One label per entry of quickKeys(), in the same order. Inserting a key in only one of the
    // two lists would shift the labels or run past their end.
    const QStringList labels{QStringLiteral("姓名 *"), QStringLiteral("职位"), QStringLiteral("部门"), QStringLiteral("手机"),
                             QStringLiteral("邮箱"),   QStringLiteral("微信"), QStringLiteral("备注")};
    for (qsizetype i = 0; i < quickKeys().size(); ++i) {
        const QString &key = quickKeys()[i];
        LabeledFieldOptions options;
        // A key missing from the row gives an empty string, so a partly filled row is accepted.
        options.text = initial ? initial->value(key) : QString();
        options.maxLines = key == QStringLiteral("notes") ? 2 : 1;
        // Only the name gets a validator on the field; the length, phone and email rules are
        // checked in submit().
        if (key == QStringLiteral("name"))
            options.validator = [](const QString &text) -> std::optional<QString> {
                if (trimWhiteSpace(text).isEmpty())
                    return QStringLiteral("必填");
                return std::nullopt;
            };
        auto built = buildLabeledField(this, labels[i], std::move(options));
        m_fields.insert(key, built.input);
        column->addWidget(built.widget);
    }
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
        auto cancelling = cancel();
        Q_UNUSED(cancelling);
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::medium, this);
    m_confirm = new CorvanaButton(initial ? QStringLiteral("保存") : QStringLiteral("添加"), [this] { submit(); },
                                  CorvanaButtonVariant::primary, CorvanaButtonSize::medium, this);
    m_initialSnapshot = snapshot();
}

// The key order differs from quickKeys(), which does no harm: a snapshot only has to use the same
// order on each call to be comparable.
QString QuickContactDialog::snapshot() const
{
    Json values = Json::array();
    for (const char *key : {"name", "phone", "email", "position", "department", "wechat", "notes"})
        values.push_back(json::toStd(m_fields.value(QString::fromLatin1(key))->text()));
    return snapshotOf(values);
}

QList<QWidget *> QuickContactDialog::actions() const
{
    return {m_cancel, m_confirm};
}

// Also keeps the message in m_lastMessage, where it remains after the toast is gone.
void QuickContactDialog::fail(const QString &message)
{
    m_lastMessage = message;
    ToastOptions options;
    options.duration = std::chrono::milliseconds(2000);
    options.type = CorvanaToastType::error;
    showToast(this, message, options);
}

// Stops at the first failure, unlike the full form: with both phone and email malformed, only the
// phone message appears. A finished row holds all seven keys, trimmed, with "" for blank ones and
// no record of what was cleared.
void QuickContactDialog::submit()
{
    ContactRowMap row;
    for (const auto &key : quickKeys())
        row.insert(key, trimWhiteSpace(m_fields.value(key)->text()));
    if (row.value(QStringLiteral("name")).isEmpty())
        return fail(QStringLiteral("请输入姓名"));
    // The length check follows the empty check, so a blank name gets its own message.
    if (const auto tooLong = nameLengthError(QStringLiteral("姓名"), row.value(QStringLiteral("name"))))
        return fail(*tooLong);
    const QString phone = row.value(QStringLiteral("phone"));
    if (!phone.isEmpty() && !isPlausiblePhone(phone))
        return fail(QStringLiteral("手机号格式不正确"));
    const QString email = row.value(QStringLiteral("email"));
    if (!email.isEmpty() && !isValidContactEmail(email))
        return fail(QStringLiteral("邮箱格式不正确"));
    close(std::move(row));
}

// Works as in the full form: nullopt is delivered only through the callback, and only if the form
// still exists.
QCoro::Task<> QuickContactDialog::cancel()
{
    QPointer<QuickContactDialog> self(this);
    auto asking = confirmDiscardIfDirty(this, [self] {
        if (self)
            self->close(std::nullopt);
    }, isDirty());
    co_await asking;
}

void QuickContactDialog::close(std::optional<ContactRowMap> result)
{
    if (m_onClose)
        m_onClose(std::move(result));
}

QCoro::Task<std::optional<ContactRowMap>> QuickContactDialog::show(QWidget *context, std::optional<ContactRowMap> initial)
{
    // `initial` is read here before being moved into the form; its presence also decides between
    // 保存 and 添加 on the confirm button.
    const QString title = initial ? QStringLiteral("编辑联系人") : QStringLiteral("添加联系人");
    auto showing = showFormInDialog<ContactRowMap, QuickContactDialog>(context, title, dialogWidth, [&](auto closeWith) {
        return new QuickContactDialog(std::move(initial), closeWith);
    });
    co_return co_await showing;
}

} // namespace corvana

#include "moc_contact_forms.cpp"
