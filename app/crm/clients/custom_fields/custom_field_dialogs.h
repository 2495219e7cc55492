#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/ui_kit/dialog_frame.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class ApiClient;
class CorvanaButton;
class FormTextField;
class ToggleChip;

// What the client list page lends the custom-field dialogs. The lists are the
// page's own, changed in place; once `owner` (the page) is gone nothing
// touches them. The settings rebuild checks for its own dialog.
struct CustomFieldDialogHost
{
    ClientColumns &columns;
    QList<CustomFieldDef> &definitions;
    ApiClient &api;
    QPointer<QObject> owner;
    std::function<void()> storeColumns;
    std::function<void()> rebuildPage;
    std::function<void()> rebuildSettings;
    // Clears a column's filter before its type changes: an options filter
    // stops filtering on a text column while it still counts.
    std::function<void(const QString &columnId)> clearFilter;
};

// Whether the trimmed name clashes, ignoring case, with a column's shown name
// or a definition's name; the edited column and definition are skipped. An
// empty name is never taken.
[[nodiscard]] bool isCustomFieldNameTaken(const QString &name, const ClientColumns &columns,
                                          const QList<CustomFieldDef> &definitions,
                                          const std::optional<QString> &editedColumnId = std::nullopt,
                                          const std::optional<QString> &editedDefinitionId = std::nullopt);

// A definition's options as the edit dialog's one-line entry: array elements
// joined by spaces, any other text unchanged, nothing as "".
[[nodiscard]] QString customFieldOptionsEntryText(const std::optional<QString> &options);

// Why the options entry cannot be sent for a choice type (none, a repeat, too
// many); nothing for a usable entry or a type without options.
[[nodiscard]] std::optional<QString> customFieldOptionsProblem(const QString &type, const QString &entry);

// The form both dialogs share: name, the six type chips, the options entry
// and the two buttons. The dialog closes through its route.
class CustomFieldDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 350;

    [[nodiscard]] FormTextField *nameField() const { return m_name; }
    [[nodiscard]] FormTextField *optionsField() const { return m_options; }
    [[nodiscard]] ToggleChip *chip(const QString &type) const;
    [[nodiscard]] CorvanaButton *submitButton() const { return m_submit; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] const QString &chosenType() const { return m_type; }
    [[nodiscard]] bool nameTaken() const { return m_nameTaken; }
    [[nodiscard]] bool nameEmpty() const { return m_nameEmpty; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] bool canSubmit() const;
    // The options the save would send for the chosen type.
    [[nodiscard]] std::optional<QString> optionsToSend() const;
    [[nodiscard]] DialogRoute *route() const { return m_route; }

    void chooseType(const QString &type);
    // Closes the dialog (its route); refused only while an edit saves.
    void requestClose();
    virtual QCoro::Task<> submit() = 0;

protected:
    CustomFieldDialog(CustomFieldDialogHost host, QString intro, QString submitLabel, QString name, QString type,
                      QString optionsEntry, std::optional<QString> editedColumnId,
                      std::optional<QString> editedDefinitionId, QWidget *parent);
    // Puts the form in a 350 frame on a route over `context`.
    static DialogRoute *present(CustomFieldDialog *dialog, QWidget *context, QString title);
    void setSaving(bool saving);
    void refresh();
    [[nodiscard]] virtual bool closesWhileSaving() const = 0;

    CustomFieldDialogHost m_host;
    QPointer<QWidget> m_context;
    QPointer<DialogRoute> m_route;
    QPointer<DialogFrame> m_frame;

private:
    void onNameEdited(const QString &text);

    std::optional<QString> m_editedColumnId;
    std::optional<QString> m_editedDefinitionId;
    QString m_type;
    bool m_nameTaken = false;
    bool m_nameEmpty = true;
    bool m_nameEdited = false;
    bool m_saving = false;
    FormTextField *m_name = nullptr;
    FormTextField *m_options = nullptr;
    QList<std::pair<QString, ToggleChip *>> m_chips;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_submit = nullptr;
};

// "添加自定义字段": creates a definition and gives it a column at the end.
class AddCustomFieldDialog : public CustomFieldDialog
{
    Q_OBJECT
public:
    static AddCustomFieldDialog *open(QWidget *context, CustomFieldDialogHost host);
    QCoro::Task<> submit() override;

private:
    AddCustomFieldDialog(CustomFieldDialogHost host, QWidget *parent);
    [[nodiscard]] bool closesWhileSaving() const override { return true; }
};

// "编辑自定义字段": changes a definition's name, type and options and its column.
class EditCustomFieldDialog : public CustomFieldDialog
{
    Q_OBJECT
public:
    static EditCustomFieldDialog *open(QWidget *context, CustomFieldDialogHost host, ClientColumn column,
                                       CustomFieldDef definition);
    QCoro::Task<> submit() override;

private:
    EditCustomFieldDialog(CustomFieldDialogHost host, ClientColumn column, CustomFieldDef definition,
                          QWidget *parent);
    [[nodiscard]] bool closesWhileSaving() const override { return false; }

    ClientColumn m_column;
    CustomFieldDef m_definition;
};

} // namespace corvana
