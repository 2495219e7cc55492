/*
 * Runs the dialogs that add and edit a custom field on one shared form. Edits change a few state
 * members and then call refresh, which derives the error texts, the options input and the working
 * buttons from them. Each submit copies its input and the host before it awaits the service, then
 * writes the change into the host's definitions and columns and calls the host's callbacks. The
 * dialog or the page can disappear during that wait, so updates to the lists depend on host.owner
 * and updates to the dialog on a QPointer to itself.
 */
#include "app/crm/clients/custom_fields/custom_field_dialogs.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/http/http_types.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/crm/clients/custom_fields/custom_field_service.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QLayout>
#include <QSet>
#include <QVBoxLayout>

#include <exception>

namespace corvana {

namespace {

const QString kDialogTag = QStringLiteral("ContactList");
// A checkbox value is a list of option texts; past this many the chips stop being a choice.
constexpr int maxOptions = 100;

// Names are compared without outer spaces and without regard to case, so " Source " and "source"
// are the same name.
QString folded(const QString &text)
{
    return text.trimmed().toLower();
}

// Items that are not strings keep their JSON text, so [1,"a"] gives 1 and a. No value, broken JSON
// and anything but an array give an empty list.
QStringList optionPieces(const std::optional<QString> &options)
{
    QStringList pieces;
    if (!options)
        return pieces;
    const std::optional<Json> decoded = json::parse(*options);
    if (!decoded || !decoded->is_array())
        return pieces;
    for (const Json &item : *decoded)
        pieces.append(item.is_string() ? QString::fromStdString(item.get<std::string>())
                                       : QString::fromStdString(item.dump()));
    return pieces;
}

StyledLabel *heading(const QString &text, QWidget *parent)
{
    return new StyledLabel(text, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, parent);
}

// The log line of the failure table; HTTP-layer failures are warnings with the layer's name.
void logFailure(const QString &line, std::exception_ptr error)
{
    // An exception_ptr does not reveal its type, so it is rethrown to let the handlers choose.
    // `error` must not be null; the submits call this only after testing it.
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &e) {
        Logger::warning(line + QStringLiteral("（HttpError）: ") + e.toString(), kDialogTag);
    } catch (...) {
        Logger::error(line, kDialogTag, describeException(error));
    }
}

// Decides how much the toast says: HTTP failures add the text from customFieldErrorText, all
// others show a fixed sentence.
bool isHttpFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpError &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

// A name must be free among both the column labels and the definitions. The edited field appears
// in each list under its own id and is skipped in both; otherwise saving it with its name
// unchanged would be refused. A blank name is not taken: the dialog tracks that case in
// m_nameEmpty.
bool isCustomFieldNameTaken(const QString &name, const ClientColumns &columns,
                            const QList<CustomFieldDef> &definitions, const std::optional<QString> &editedColumnId,
                            const std::optional<QString> &editedDefinitionId)
{
    const QString wanted = folded(name);
    if (wanted.isEmpty())
        return false;
    for (const ClientColumn &c : columns) {
        // An id never equals an empty optional, so for a new field, which passes no edited ids, no
        // entry is skipped.
        if (c.id != editedColumnId && folded(c.displayLabel()) == wanted)
            return true;
    }
    for (const CustomFieldDef &d : definitions) {
        if (d.id != editedDefinitionId && folded(d.fieldName) == wanted)
            return true;
    }
    return false;
}

// Prepares stored options for the edit dialog's input: ["A","B"] becomes A B. Text that is not a
// JSON array is shown unchanged, so that the user can still see and correct it.
QString customFieldOptionsEntryText(const std::optional<QString> &options)
{
    if (!options || options->isEmpty())
        return QString();
    const std::optional<Json> decoded = json::parse(*options);
    if (!decoded || !decoded->is_array())
        return *options;
    return optionPieces(options).join(QLatin1Char(' '));
}

// The entry goes through the same conversion that optionsToSend uses, so the check sees exactly
// the pieces that would be sent. Repeats are compared exactly: A A is refused, A a is not. The
// first problem found is the only one reported.
std::optional<QString> customFieldOptionsProblem(const QString &type, const QString &entry)
{
    if (!isChoiceFieldType(type))
        return std::nullopt;
    const QStringList pieces = optionPieces(customFieldOptionsFromEntry(type, entry));
    if (pieces.isEmpty())
        return QStringLiteral("请至少填写一个选项");
    QSet<QString> seen;
    for (const QString &piece : pieces) {
        if (seen.contains(piece))
            return QStringLiteral("选项「") + piece + QStringLiteral("」重复");
        seen.insert(piece);
    }
    // 100 options pass and 101 do not. The message spells the number out, so it has to change
    // together with maxOptions.
    if (pieces.size() > maxOptions)
        return QStringLiteral("选项最多 100 个");
    return std::nullopt;
}

// ---------------------------------------------------------------- the shared form

CustomFieldDialog::CustomFieldDialog(CustomFieldDialogHost host, QString intro, QString submitLabel, QString name,
                                     QString type, QString optionsEntry, std::optional<QString> editedColumnId,
                                     std::optional<QString> editedDefinitionId, QWidget *parent)
    : QWidget(parent)
    , m_host(std::move(host))
    , m_editedColumnId(std::move(editedColumnId))
    , m_editedDefinitionId(std::move(editedDefinitionId))
    , m_type(std::move(type))
{
    setObjectName(QStringLiteral("customFieldDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *introLabel =
        new StyledLabel(intro, [](const AppPalette &p) { return AppTextStyles::caption(p); }, this);
    introLabel->setWordWrap(true);
    column->addWidget(introLabel);

    FormTextField::Options nameOptions;
    nameOptions.label = QStringLiteral("字段名称 *");
    nameOptions.hint = QStringLiteral("例如：客户来源、销售渠道");
    nameOptions.text = name;
    nameOptions.autofocus = true;
    nameOptions.onChanged = [this](const QString &text) { onNameEdited(text); };
    m_name = new FormTextField(std::move(nameOptions), this);
    m_name->setObjectName(QStringLiteral("fieldName"));
    column->addWidget(m_name);

    column->addWidget(heading(QStringLiteral("字段类型"), this));
    auto *chips = new QWidget(this);
    auto *flow = new ChipFlowLayout(chips);
    for (const CustomFieldType &t : customFieldTypes()) {
        const QString key = t.key;
        auto *chip = new ToggleChip(t.label, key == m_type, [this, key] { chooseType(key); }, chips);
        chip->setObjectName(QStringLiteral("typeChip_") + key);
        flow->addWidget(chip);
        // The pairs let refresh mark the chosen chip and let chip() find one by its type key.
        m_chips.append({key, chip});
    }
    column->addWidget(chips);

    FormTextField::Options optionsOptions;
    optionsOptions.label = QStringLiteral("选项（空格分隔）");
    optionsOptions.hint = QStringLiteral("例如：电话咨询 官网 展会");
    optionsOptions.text = optionsEntry;
    optionsOptions.onChanged = [this](const QString &) { refresh(); };
    m_options = new FormTextField(std::move(optionsOptions), this);
    m_options->setObjectName(QStringLiteral("fieldOptions"));
    column->addWidget(m_options);

    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] { requestClose(); }, CorvanaButtonVariant::secondary,
                                 CorvanaButtonSize::medium, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // The button starts without a handler; refresh installs one only while canSubmit holds.
    m_submit = new CorvanaButton(std::move(submitLabel), {}, CorvanaButtonVariant::primary,
                                 CorvanaButtonSize::medium, this);
    m_submit->setObjectName(QStringLiteral("submitButton"));

    // The check of the opening name sets the flags without a message.
    m_nameEmpty = m_name->text().trimmed().isEmpty();
    m_nameTaken = isCustomFieldNameTaken(m_name->text(), m_host.columns, m_host.definitions, m_editedColumnId,
                                         m_editedDefinitionId);
    // Has to come last, because refresh uses both inputs and both buttons. It also hides the
    // options input when the opening type has no options.
    refresh();
}

ToggleChip *CustomFieldDialog::chip(const QString &type) const
{
    for (const auto &[key, chip] : m_chips) {
        if (key == type)
            return chip;
    }
    return nullptr;
}

std::optional<QString> CustomFieldDialog::optionsToSend() const
{
    return customFieldOptionsFromEntry(m_type, m_options->text());
}

// Asked by refresh to arm the button and again at the start of each submit. Because m_saving is
// part of it, a second submit during a running save returns at once.
bool CustomFieldDialog::canSubmit() const
{
    return !m_saving && !m_nameEmpty && !m_nameTaken && !customFieldOptionsProblem(m_type, m_options->text());
}

// The options text is left alone: going from select to text and back to select shows the earlier
// entry again. While text is chosen, optionsToSend gives no value whatever the hidden input holds.
void CustomFieldDialog::chooseType(const QString &type)
{
    if (m_saving)
        return;
    m_type = type;
    refresh();
}

void CustomFieldDialog::onNameEdited(const QString &text)
{
    // An empty name gets its error only after the first edit. A newly opened add dialog therefore
    // shows no complaint, though its submit button does not work yet.
    m_nameEdited = true;
    // The lists in the host are used only while the owner lives; once it is gone the flags keep
    // their last values.
    if (!m_host.owner)
        return;
    m_nameEmpty = text.trimmed().isEmpty();
    m_nameTaken = isCustomFieldNameTaken(text, m_host.columns, m_host.definitions, m_editedColumnId,
                                         m_editedDefinitionId);
    refresh();
}

void CustomFieldDialog::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

// The cancel button, the frame's close button, a dismissal of the route and a finished save all
// end here, so the rule about closing during a save is kept in one place. The route is missing
// until present has run, and it is finished at most once.
void CustomFieldDialog::requestClose()
{
    if (m_saving && !closesWhileSaving())
        return;
    if (m_route && !m_route->isFinished())
        m_route->finish(0);
}

// Derives everything from the current state and can be called at any time after construction, also
// before a frame exists.
void CustomFieldDialog::refresh()
{
    for (const auto &[key, chip] : m_chips)
        chip->setSelected(key == m_type);
    QString nameError;
    if (m_nameTaken)
        nameError = QStringLiteral("该名称已被其他字段使用");
    else if (m_nameEmpty && m_nameEdited)
        nameError = QStringLiteral("请输入字段名称");
    // Set only when an error text or the options input really changes, so ordinary typing does not
    // make the frame lay itself out again.
    bool resized = false;
    if (m_name->error() != nameError) {
        m_name->setError(nameError);
        resized = true;
    }
    const bool showOptions = isChoiceFieldType(m_type);
    // isVisible would be false for as long as the dialog itself is not on screen, as during
    // construction. isVisibleTo tells whether the input would show along with the dialog.
    if (m_options->isVisibleTo(this) != showOptions) {
        m_options->setVisible(showOptions);
        resized = true;
    }
    const QString optionsError = customFieldOptionsProblem(m_type, m_options->text()).value_or(QString());
    if (m_options->error() != optionsError) {
        m_options->setError(optionsError);
        resized = true;
    }
    // The frame fits its body once: a line that comes or goes asks it again.
    if (resized && m_frame && m_frame->layout())
        m_frame->layout()->invalidate();

    // While a save that may not be interrupted is running, both close controls get an empty
    // handler, in line with the refusal in requestClose.
    const bool closable = !m_saving || closesWhileSaving();
    m_cancel->setOnPressed(closable ? std::function<void()>([this] { requestClose(); }) : std::function<void()>());
    if (m_frame && m_frame->closeButton())
        m_frame->closeButton()->setOnTap(closable ? std::function<void()>([this] { requestClose(); })
                                                  : std::function<void()>());
    if (canSubmit()) {
        // The task handle can be dropped: a QCoro task starts at once and runs on without it.
        m_submit->setOnPressed([this] {
            auto saving = submit();
            Q_UNUSED(saving);
        });
    } else {
        m_submit->setOnPressed({});
    }
}

DialogRoute *CustomFieldDialog::present(CustomFieldDialog *dialog, QWidget *context, QString title)
{
    // The frame and the route may call back after the dialog was destroyed, so their callbacks
    // hold a guarded pointer instead of the raw one.
    QPointer<CustomFieldDialog> guard(dialog);
    dialog->m_context = context;
    DialogFrame::Options frame;
    frame.title = std::move(title);
    frame.content = dialog;
    frame.actions = {dialog->m_cancel, dialog->m_submit};
    frame.width = dialogWidth;
    frame.onClose = [guard] {
        if (guard)
            guard->requestClose();
    };
    DialogRoute *route = presentDialogFrame(context, std::move(frame));
    route->setObjectName(QStringLiteral("customFieldRoute"));
    route->setOnDismiss([guard] {
        if (guard)
            guard->requestClose();
    });
    dialog->m_route = route;
    dialog->m_frame = qobject_cast<DialogFrame *>(route->content());
    // The refresh in the constructor ran without a frame. This one, after m_route and m_frame are
    // set, gives the frame's close button its handler.
    dialog->refresh();
    return route;
}

// ---------------------------------------------------------------- add

AddCustomFieldDialog::AddCustomFieldDialog(CustomFieldDialogHost host, QWidget *parent)
    : CustomFieldDialog(std::move(host), QStringLiteral("自定义字段可以存储额外的业务信息。"), QStringLiteral("添加"),
                        QString(), QStringLiteral("text"), QString(), std::nullopt, std::nullopt, parent)
{
}

AddCustomFieldDialog *AddCustomFieldDialog::open(QWidget *context, CustomFieldDialogHost host)
{
    auto *dialog = new AddCustomFieldDialog(std::move(host), nullptr);
    present(dialog, context, QStringLiteral("添加自定义字段"));
    return dialog;
}

QCoro::Task<> AddCustomFieldDialog::submit()
{
    if (!canSubmit())
        co_return;
    // The dialog can be destroyed while the service call is pending. The values needed afterwards
    // are therefore copied into locals first, and members are used after the await only once
    // `self` has been tested.
    QPointer<AddCustomFieldDialog> self(this);
    const QString name = nameField()->text().trimmed();
    const std::optional<QString> options = optionsToSend();
    const QString type = chosenType();
    // The host outlives a dialog closed mid-save: the page still takes the field.
    const CustomFieldDialogHost host = m_host;
    const QPointer<QWidget> context = m_context;
    setSaving(true);
    submitButton()->setLoading(true);
    std::exception_ptr failure;
    CustomFieldDef created;
    try {
        auto creating = CustomFieldService::create(host.api, name, options, type);
        created = co_await creating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Logged before the dialog is tested, so a failure after the dialog was closed still
        // leaves a trace, though no toast.
        logFailure(QStringLiteral("添加自定义字段失败"), failure);
        if (!self)
            co_return;
        submitButton()->setLoading(false);
        // Clears the saving state so that the buttons work again; the typed input stays for
        // another try.
        setSaving(false);
        showErrorToast(context, isHttpFailure(failure) ? QStringLiteral("添加失败：") + customFieldErrorText(failure)
                                                       : QStringLiteral("添加失败"));
        co_return;
    }
    // Without the page there are no lists left to update, although the backend has already created
    // the field.
    if (!host.owner)
        co_return;
    // `host` is a const copy, yet this append reaches the page, since the host refers to the
    // page's lists and does not own them.
    host.definitions.append(created);
    ClientColumn column;
    // The column takes the id the backend assigned, which ties it to the definition added above;
    // label, type and options are the values that were sent.
    column.id = created.id;
    column.defaultLabel = name;
    column.width = 120.0;
    column.visible = true;
    column.isCustom = true;
    column.customType = type;
    column.customOptions = options;
    host.columns.push_back(std::move(column));
    // The callbacks are optional. Storing the columns and rebuilding the page happen even if the
    // dialog is gone; the steps after the next test need it to be still there.
    if (host.storeColumns)
        host.storeColumns();
    if (host.rebuildPage)
        host.rebuildPage();
    if (!self)
        co_return;
    if (host.rebuildSettings)
        host.rebuildSettings();
    // The saving state is still on here, so this close depends on closesWhileSaving letting it
    // through.
    requestClose();
    showSuccessToast(context, QStringLiteral("字段「") + name + QStringLiteral("」已添加"));
}

// ---------------------------------------------------------------- edit

EditCustomFieldDialog::EditCustomFieldDialog(CustomFieldDialogHost host, ClientColumn column,
                                             CustomFieldDef definition, QWidget *parent)
    : CustomFieldDialog(std::move(host), QStringLiteral("修改字段名称、类型或选项。已录入的数据可能受类型变化影响。"),
                        QStringLiteral("保存"), definition.fieldName, definition.fieldType,
                        customFieldOptionsEntryText(definition.fieldOptions), column.id, definition.id, parent)
    , m_column(std::move(column))
    , m_definition(std::move(definition))
{
}

EditCustomFieldDialog *EditCustomFieldDialog::open(QWidget *context, CustomFieldDialogHost host,
                                                   ClientColumn column, CustomFieldDef definition)
{
    auto *dialog = new EditCustomFieldDialog(std::move(host), std::move(column), std::move(definition), nullptr);
    present(dialog, context, QStringLiteral("编辑自定义字段"));
    return dialog;
}

QCoro::Task<> EditCustomFieldDialog::submit()
{
    if (!canSubmit())
        co_return;
    QPointer<EditCustomFieldDialog> self(this);
    const QString name = nameField()->text().trimmed();
    const std::optional<QString> options = optionsToSend();
    const QString type = chosenType();
    const CustomFieldDialogHost host = m_host;
    const QPointer<QWidget> context = m_context;
    // Copied because m_column goes away with the dialog, while the column list may still need the
    // id after the await.
    const QString columnId = m_column.id;
    setSaving(true);
    std::exception_ptr failure;
    CustomFieldDef updated;
    try {
        auto updating = CustomFieldService::update(host.api, m_definition.id, name, options, type);
        updated = co_await updating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFailure(QStringLiteral("编辑自定义字段失败"), failure);
        if (!self)
            co_return;
        setSaving(false);
        showErrorToast(context, isHttpFailure(failure) ? QStringLiteral("保存失败：") + customFieldErrorText(failure)
                                                       : QStringLiteral("保存失败，请稍后重试"));
        co_return;
    }
    if (!host.owner)
        co_return;
    // The definition is replaced as a whole by the backend's answer. If it is no longer in the
    // list, nothing is added.
    for (CustomFieldDef &d : host.definitions) {
        if (d.id == updated.id)
            d = updated;
    }
    for (ClientColumn &c : host.columns) {
        if (c.id != columnId)
            continue;
        // A filter made for the old type is dropped when the type changes, for example from select
        // to text. The test has to come before customType is overwritten, or the two would never
        // differ.
        if (c.customType != std::optional<QString>(type) && host.clearFilter)
            host.clearFilter(columnId);
        c.defaultLabel = name;
        c.customType = type;
        if (options)
            c.customOptions = options;
    }
    // The changed columns are stored before the rebuilds, and all three callbacks run even if the
    // dialog was closed meanwhile.
    if (host.storeColumns)
        host.storeColumns();
    if (host.rebuildSettings)
        host.rebuildSettings();
    if (host.rebuildPage)
        host.rebuildPage();
    if (!self)
        co_return;
    // Has to precede requestClose, which ignores the request during a save unless
    // closesWhileSaving allows it.
    setSaving(false);
    requestClose();
    showSuccessToast(context, QStringLiteral("字段「") + name + QStringLiteral("」已更新"));
}

} // namespace corvana

#include "moc_custom_field_dialogs.cpp"
