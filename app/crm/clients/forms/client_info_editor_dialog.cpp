/*
 * Lets the user edit one client in a modal dialog and answers the updated client, or none when
 * nothing was saved. show() puts the editor into a frame and a route, presents it and waits;
 * finish() passes the result through the close callback to the route, which wakes show(). The
 * controls built from the column list write their input into m_form, from which both the snapshot
 * and the request are read. Saving updates the client first and its custom fields afterwards, and
 * while it runs the ways to close are blocked. Coroutines check a guard pointer after each wait
 * before they touch the dialog again.
 */
#include "app/crm/clients/forms/client_info_editor_dialog.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/crm/clients/forms/client_field_checks.h"
#include "app/crm/clients/forms/client_form_values.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/forms/custom_field_select.h"
#include "app/crm/clients/forms/province_city_picker.h"
#include "app/crm/clients/forms/province_city_table.h"
#include "app/crm/clients/forms/text_patterns.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QDate>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

const QString kEditorTag = QStringLiteral("ClientDetail");

// The seven text inputs, in snapshot order.
const QStringList &textKeys()
{
    static const QStringList keys{QStringLiteral("name"),         QStringLiteral("address"), QStringLiteral("phone"),
                                  QStringLiteral("website"),      QStringLiteral("mainBusiness"),
                                  QStringLiteral("tags"),         QStringLiteral("notes")};
    return keys;
}

// Columns the client list can hold but this editor gives no control, even when they are in the
// given columns.
const QStringList &excludedColumnIds()
{
    static const QStringList ids{QStringLiteral("stage"),          QStringLiteral("projects"),
                                 QStringLiteral("contracts"),      QStringLiteral("followups"),
                                 QStringLiteral("latestFollowup"), QStringLiteral("lastActivity"),
                                 QStringLiteral("createdAt")};
    return ids;
}

// A grade outside the table is shown as it is, so a stored "E" reads "E".
QString gradeLabel(const QString &grade)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("A"), QStringLiteral("A 级（重点客户）")},
        {QStringLiteral("B"), QStringLiteral("B 级（优质客户）")},
        {QStringLiteral("C"), QStringLiteral("C 级（普通客户）")},
        {QStringLiteral("D"), QStringLiteral("D 级（待观察）")},
    };
    return labels.value(grade, grade);
}

// Keeps none apart from an empty text in the snapshot: none becomes null, "" stays "".
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(json::toStd(*value)) : Json(nullptr);
}

// Input of only white space counts as empty, so "  " gives none and " a " gives "a".
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = trimWhiteSpace(text);
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// These limits serve twice: as the range of the date picker and to pull the start date into that
// range.
const QDate kFirstDate(1900, 1, 1);
const QDate kLastDate(2100, 1, 1);

} // namespace

ClientInfoEditorDialog::ClientInfoEditorDialog(ClientInfoEditorInputs inputs,
                                               std::shared_ptr<ClientRepository> repository,
                                               QPointer<QWidget> context, OnClose onClose, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_repository(std::move(repository))
    , m_context(std::move(context))
    , m_onClose(std::move(onClose))
    , m_form(m_in.client, m_in.definitions)
{
    // m_form is built from m_in, not from the parameter, whose contents have been moved away by
    // then.
    setObjectName(QStringLiteral("clientInfoEditor"));

    // Both buttons are made without a parent, because they are handed to the frame through
    // actions(). Until something adopts them, the destructor is responsible for them.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
        auto closing = close();
        Q_UNUSED(closing);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_save = new CorvanaButton(QStringLiteral("保存"), [this] {
        auto saving = save();
        Q_UNUSED(saving);
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save->setObjectName(QStringLiteral("saveButton"));

    buildFields(this);
    // Taken once the controls exist, so whatever building them does to m_form is already part of
    // the starting state.
    m_initialSnapshot = snapshot();
}

ClientInfoEditorDialog::~ClientInfoEditorDialog()
{
    // Covers an editor that never got a frame. A button with a parent is left to that parent, and
    // one already deleted reads as null through its guard pointer.
    for (CorvanaButton *button : {m_cancel.data(), m_save.data()})
        if (button && !button->parent())
            delete button;
}

// Without a frame the editor still works; setSaving() then has no close button to hide.
void ClientInfoEditorDialog::setFrame(DialogFrame *frame)
{
    m_frame = frame;
}

QList<QWidget *> ClientInfoEditorDialog::actions() const
{
    return {m_cancel, m_save};
}

// Fields appear in the order of the given columns. Built-in ids are tested before custom ones, so
// a custom column that shares such an id gets the built-in control.
void ClientInfoEditorDialog::buildFields(QWidget *body)
{
    auto *column = new QVBoxLayout(body);
    // Room for the scroll bar on the right.
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(14);
    for (const ClientColumn &col : std::as_const(m_in.columns)) {
        if (excludedColumnIds().contains(col.id))
            continue;
        const QString label = col.displayLabel();
        QWidget *control = nullptr;
        if (col.id == u"name") {
            control = m_form.textBlock(body, QStringLiteral("name"), label + QStringLiteral(" *"), QStringLiteral("公司名称"));
        } else if (col.id == u"level") {
            control = buildChoiceDropdown(body, label, m_form.grade,
                                          {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                           QStringLiteral("D")},
                                          gradeLabel, [this](const std::optional<QString> &v) { m_form.grade = v; })
                          .widget;
        } else if (col.id == u"industry") {
            // Stays empty when the inputs bring no chooser. Wrapping it regardless would give a
            // callable that looks set but throws std::bad_function_call when called.
            IndustryChooser chooser;
            if (m_in.chooseIndustry)
                chooser = [this](std::optional<QString> current) { return m_in.chooseIndustry(this, std::move(current)); };
            control = m_form.industryBlock(body, label, std::move(chooser));
        } else if (col.id == u"size") {
            control = m_form.sizeBlock(body, label, QStringLiteral("请选择规模"));
        } else if (col.id == u"mainBusiness") {
            control = m_form.textBlock(body, QStringLiteral("mainBusiness"), label,
                                       QStringLiteral("描述主要业务范围和产品服务…"), 3);
        } else if (col.id == u"phone") {
            control = m_form.warnedBlock(body, QStringLiteral("phone"), label, QStringLiteral("座机或主线电话"),
                                         phoneSoftWarning);
        } else if (col.id == u"website") {
            control = m_form.warnedBlock(body, QStringLiteral("website"), label, QStringLiteral("如：") + kWebsiteExample,
                                         websiteSoftWarning);
        } else if (col.id == u"city") {
            control = m_form.cityBlock(body, label);
        } else if (col.id == u"address") {
            control = m_form.textBlock(body, QStringLiteral("address"), label);
        } else if (col.id == u"tags") {
            control = m_form.textBlock(body, QStringLiteral("tags"), label, QStringLiteral("多个标签用、分隔"));
        } else if (col.id == u"notes") {
            control = m_form.textBlock(body, QStringLiteral("notes"), label, QStringLiteral("补充信息…"), 3);
        } else if (const CustomFieldDef *def = col.isCustom ? m_form.definition(col.id) : nullptr) {
            // Date fields get their own box because picking a date opens a dialog from here; the
            // other types are left to the form.
            control = def->fieldType == u"date" ? buildDateBox(*def, label, body)
                                                : m_form.customBlock(body, *def, label, true);
        }
        // An unknown id, or a custom column without a definition, ends up here and is left out of
        // both m_controls and m_shown.
        if (!control)
            continue;
        m_controls.insert(col.id, control);
        m_shown.append(col.id);
        column->addWidget(control);
    }
    column->addStretch(1);
}

QWidget *ClientInfoEditorDialog::buildDateBox(const CustomFieldDef &def, const QString &label, QWidget *parent)
{
    // The handlers below run long after this call, so they capture a copy of the id and not the
    // definition.
    const QString id = def.id;
    auto *block = new QWidget(parent);
    QVBoxLayout *column = captionedColumn(block, label);
    PickerBox::Options options;
    options.placeholder = QStringLiteral("选择日期");
    options.leading = Glyph::calendar;
    options.chevron = false;
    options.clearTip = QStringLiteral("清除日期");
    // The box does not clear itself, so the stored value and the shown text are both emptied here.
    // The entry stays in customValues with an empty text instead of being removed.
    options.onClear = [this, id] {
        m_form.customValues[id] = QString();
        if (PickerBox *box = m_dateBoxes.value(id))
            box->setText(QString());
    };
    auto *box = new PickerBox(std::move(options), [this, id] {
        auto picking = pickDate(id);
        Q_UNUSED(picking);
    }, block);
    // The stored text is shown unparsed, so a value that is no valid date stays visible until the
    // user picks or clears.
    box->setText(m_form.customValues.value(id));
    m_dateBoxes.insert(id, box);
    column->addWidget(box);
    return block;
}

// The id is taken by value: a reference could dangle once the coroutine is suspended in the
// picker.
QCoro::Task<> ClientInfoEditorDialog::pickDate(QString definitionId)
{
    QPointer<ClientInfoEditorDialog> self(this);
    // An empty or unreadable value, such as "2024-02-30", gives an invalid date, and the picker
    // then opens on today.
    QDate start = QDate::fromString(m_form.customValues.value(definitionId).trimmed(), Qt::ISODate);
    if (!start.isValid())
        start = QDate::currentDate();
    // A stored date out of range opens at the nearest limit: 1850-05-01 becomes 1900-01-01. Only
    // the start moves; the stored value changes when a date is picked.
    start = qBound(kFirstDate, start, kLastDate);
    auto picking = showDatePicker(this, start, kFirstDate, kLastDate);
    const std::optional<QDate> picked = co_await picking;
    if (!self || !picked)
        co_return;
    // Written in the ISO form that the parsing above reads, so the next opening starts on this
    // date.
    const QString text = picked->toString(QStringLiteral("yyyy-MM-dd"));
    m_form.customValues[definitionId] = text;
    if (PickerBox *box = m_dateBoxes.value(definitionId))
        box->setText(text);
}

// The form's state as one text, for comparing two moments. JSON keeps the borders between values,
// so "ab" and "" differ from "a" and "b". Texts go in untrimmed, which makes an added space a
// difference, and the order must be the same on each call.
QString ClientInfoEditorDialog::snapshot() const
{
    Json values = Json::array();
    for (const QString &key : textKeys())
        values.push_back(json::toStd(m_form.text(key)));
    for (const auto *value : {&m_form.grade, &m_form.industry, &m_form.size, &m_form.province, &m_form.city})
        values.push_back(textOrNull(*value));
    const QHash<QString, QString> texts = m_form.customTexts();
    // Every definition adds a pair, shown in the editor or not: its text and its choice, null
    // where there is none. A text field holding "x" with no choice gives ["x",null].
    for (const CustomFieldDef &def : m_in.definitions) {
        const auto customText = texts.constFind(def.id);
        values.push_back(Json::array({customText == texts.cend() ? Json(nullptr) : Json(json::toStd(*customText)),
                                      textOrNull(m_form.choices.value(def.id))}));
    }
    return json::dump(values);
}

// Cancel loses its handler and the frame's close button is hidden for the duration; passing false
// restores both. save() passes false only on failure, since on success the editor stays locked
// until it closes.
void ClientInfoEditorDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setLoading(saving);
    if (saving) {
        m_cancel->setOnPressed({});
    } else {
        m_cancel->setOnPressed([this] {
            auto closing = close();
            Q_UNUSED(closing);
        });
    }
    if (m_frame && m_frame->closeButton())
        m_frame->closeButton()->setVisible(!saving);
}

// Expects the name already trimmed and checked. It only reads the form, so nothing changes if the
// save fails afterwards.
ClientWriteRequest ClientInfoEditorDialog::buildRequest(const QString &name) const
{
    ClientWriteRequest request;
    request.name = name;
    request.industry = m_form.industry;
    request.city = m_form.cityValue();
    request.address = trimmedOrNone(m_form.text(QStringLiteral("address")));
    request.phone = trimmedOrNone(m_form.text(QStringLiteral("phone")));
    request.website = trimmedOrNone(m_form.text(QStringLiteral("website")));
    request.mainBusiness = trimmedOrNone(m_form.text(QStringLiteral("mainBusiness")));
    request.notes = trimmedOrNone(m_form.text(QStringLiteral("notes")));
    request.size = m_form.size;
    request.customerLevel = m_form.grade;
    // Input such as "a、 b,,c" becomes the three tags a, b and c.
    request.tags = splitTags(m_form.text(QStringLiteral("tags")));
    // Must follow the assignments above, because it compares the finished request with the
    // original client. None alone does not say that a field was emptied: with "123" stored and the
    // phone input blank, request.phone is none and "phone" is listed as cleared.
    const QStringList cleared = clearedClientFields(m_in.client, clientFieldValuesOf(request));
    request.clearedFields = QSet<QString>(cleared.cbegin(), cleared.cend());
    return request;
}

CustomFieldChanges ClientInfoEditorDialog::pendingCustomFieldChanges() const
{
    // In this mode no custom field is written, so save() finds no changes and counts no failures.
    if (isLocalDataMode())
        return {};
    return m_form.customFieldChanges(m_in.client);
}

// The checks come before the lock, so a rejected name leaves the editor usable as it was. From the
// first wait on, members may be read only after `self` has been tested.
QCoro::Task<> ClientInfoEditorDialog::save()
{
    // The flag is set before the first wait, so a second tap during a running save ends here.
    if (m_saving)
        co_return;
    const QString name = trimWhiteSpace(m_form.text(QStringLiteral("name")));
    if (name.isEmpty()) {
        showWarningToast(this, QStringLiteral("公司名称不能为空"));
        co_return;
    }
    if (const auto tooLong = nameLengthError(QStringLiteral("公司名称"), name)) {
        showWarningToast(this, *tooLong);
        co_return;
    }
    setSaving(true);

    ClientWriteRequest request = buildRequest(name);
    // Taken now: the custom-field writes run to their end even when the dialog
    // is torn down during the update.
    const QString clientId = m_in.client.id;
    const CustomFieldChanges changes = pendingCustomFieldChanges();
    // An own reference keeps the repository alive through the wait, even if the dialog holding the
    // other one is destroyed.
    const std::shared_ptr<ClientRepository> repository = m_repository;
    QPointer<ClientInfoEditorDialog> self(this);

    // Stays none when update() throws as well as when it answers none, so both take the same
    // failure path below.
    std::optional<Client> updated;
    try {
        auto updating = repository->update(clientId, std::move(request));
        updated = co_await updating;
    } catch (...) {
        Logger::error(QStringLiteral("更新客户信息失败"), kEditorTag, describeException(std::current_exception()));
    }
    // The custom fields are not attempted when the update failed. The editor is unlocked with the
    // input intact, so the user can try again.
    if (!updated) {
        if (self) {
            setSaving(false);
            showErrorToastFor(this, QStringLiteral("更新失败，请重试"));
        }
        co_return;
    }
    int failed = 0;
    // Runs without testing `self` first and uses only locals, so it does not depend on the dialog
    // still being there.
    if (!changes.isEmpty()) {
        auto writing = saveCustomFieldValues(ApiClient::instance(), clientId, changes);
        failed = co_await writing;
    }
    if (!self)
        co_return;
    // m_context is a member, hence the test of `self` before it. The toast goes to the widget
    // behind the dialog because the dialog is about to close.
    if (m_context) {
        // A failed custom field does not undo the update: with three changes and one not stored,
        // the user sees a warning with the number 1, and the dialog still closes with the updated
        // client.
        if (failed == 0)
            showSuccessToast(m_context, QStringLiteral("客户信息已更新"));
        else
            showWarningToast(m_context, QStringLiteral("客户信息已更新，但 %1 个自定义字段保存失败，可重新编辑补充").arg(failed));
    }
    finish(updated);
}

// Finishes with none through the callback given to the discard question. That callback has its own
// guard, as the dialog may be gone by the time it runs. Nothing touches the dialog after the wait.
QCoro::Task<> ClientInfoEditorDialog::close()
{
    if (m_saving)
        co_return;
    QPointer<ClientInfoEditorDialog> self(this);
    auto asking = confirmDiscardIfDirty(this, [self] {
        if (self)
            self->finish(std::nullopt);
    }, isDirty());
    co_await asking;
}

// The entry for the route, whose callback cannot await. It leads to the same discard question as
// the cancel button.
void ClientInfoEditorDialog::dismiss()
{
    if (m_saving)
        return;
    auto closing = close();
    Q_UNUSED(closing);
}

void ClientInfoEditorDialog::finish(std::optional<Client> result)
{
    if (m_onClose) {
        // Calling the callback may lead to this dialog's destruction, and the member with it; the
        // copy keeps the callable valid until the call returns. m_saving is not tested here, so a
        // successful save can close the still locked editor.
        auto onClose = m_onClose;
        onClose(std::move(result));
    }
}

QCoro::Task<std::optional<Client>> ClientInfoEditorDialog::show(QWidget *context, ClientInfoEditorInputs inputs,
                                                                 const AppPalette &palette)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    scopeToPalette(route, palette);
    // Shared between this coroutine and the close callback, so the value has a home independent of
    // the editor. It starts as none, which is the answer if the route ends in any other way.
    auto result = std::make_shared<std::optional<Client>>();
    // Only the first result counts; calls after the route has finished or gone are ignored. The
    // value is stored before finish(), because that is what lets the wait below end.
    auto closeWith = [guard, result](std::optional<Client> value) {
        if (!guard || guard->isFinished())
            return;
        *result = std::move(value);
        guard->finish(1);
    };
    auto *body = new ClientInfoEditorDialog(std::move(inputs), clientRepository(), QPointer<QWidget>(context),
                                            closeWith);
    // The callbacks of the frame and the route hold this guard instead of the bare pointer, so
    // they do nothing once the editor is gone.
    QPointer<ClientInfoEditorDialog> bodyGuard(body);
    DialogFrame::Options frame;
    frame.title = QStringLiteral("编辑客户信息");
    frame.content = body;
    frame.actions = body->actions();
    frame.width = dialogWidth;
    frame.onClose = [bodyGuard] {
        if (bodyGuard) {
            auto closing = bodyGuard->close();
            Q_UNUSED(closing);
        }
    };
    auto *panel = new DialogFrame(std::move(frame));
    // The panel needs the body first and the body needs the panel for its close button, so the
    // link back is set after both exist.
    body->setFrame(panel);
    route->setContent(panel);
    // A click beside the dialog does not close it, so typed input is not lost by accident. Other
    // dismissals go through the editor, which ignores them during a save.
    route->setDismissOnBackdrop(false);
    route->setOnDismiss([bodyGuard] {
        if (bodyGuard)
            bodyGuard->dismiss();
    });
    // Runs once the whole tree hangs under the route and before it is shown, so the controls have
    // the chosen palette from the first paint.
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    co_await answering;
    co_return std::optional<Client>(*result);
}

} // namespace corvana

#include "moc_client_info_editor_dialog.cpp"
