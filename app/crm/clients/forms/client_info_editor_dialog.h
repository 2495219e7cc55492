#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/forms/client_form_state.h"
#include "app/crm/clients/forms/client_form_values.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/record/client.h"
#include "app/ui_kit/corvana_button.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

struct AppPalette;
class ClientRepository;
class DialogFrame;
class FormTextField;
class PickerBox;
struct ClientWriteRequest;

struct ClientInfoEditorInputs
{
    Client client;
    ClientColumns columns;               // editableClientColumns(definitions)
    QList<CustomFieldDef> definitions;
    // (context, current industry) → chosen text, "" to clear, none when cancelled
    std::function<QCoro::Task<std::optional<QString>>(QWidget *, std::optional<QString>)> chooseIndustry;
};

// "编辑客户信息": the profile fields of one client in the order of the column
// list, saved through the client repository, then (outside the local data
// mode) every changed custom-field value. A failed update keeps the dialog
// open; failed custom-field writes are counted in the closing toast.
class ClientInfoEditorDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(std::optional<Client>)>;
    static constexpr int dialogWidth = 480;

    // `context` gets the toasts that outlive the dialog.
    ClientInfoEditorDialog(ClientInfoEditorInputs inputs, std::shared_ptr<ClientRepository> repository,
                           QPointer<QWidget> context, OnClose onClose, QWidget *parent = nullptr);
    ~ClientInfoEditorDialog() override;

    // Opens "编辑客户信息" over the context's window; the saved client, or none.
    static QCoro::Task<std::optional<Client>> show(QWidget *context, ClientInfoEditorInputs inputs,
                                                   const AppPalette &palette);

    // The text inputs by key: "name", "address", "phone", "website",
    // "mainBusiness", "tags", "notes", and a custom text field's id.
    [[nodiscard]] FormTextField *input(const QString &key) const { return m_form.input(key); }
    // The control shown for a column id, if any.
    [[nodiscard]] QWidget *control(const QString &columnId) const { return m_controls.value(columnId); }
    [[nodiscard]] QStringList shownColumns() const { return m_shown; }
    [[nodiscard]] const std::optional<QString> &grade() const { return m_form.grade; }
    [[nodiscard]] const std::optional<QString> &industry() const { return m_form.industry; }
    [[nodiscard]] const std::optional<QString> &size() const { return m_form.size; }
    [[nodiscard]] const std::optional<QString> &province() const { return m_form.province; }
    [[nodiscard]] const std::optional<QString> &city() const { return m_form.city; }
    [[nodiscard]] std::optional<QString> choice(const QString &definitionId) const
    {
        return m_form.choices.value(definitionId);
    }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] QList<QWidget *> actions() const;

    [[nodiscard]] QString snapshot() const;
    [[nodiscard]] bool isDirty() const { return snapshot() != m_initialSnapshot; }
    // The frame whose close control hides while saving.
    void setFrame(DialogFrame *frame);

    QCoro::Task<> save();
    // "取消" and the close control: asks first when something changed.
    QCoro::Task<> close();
    // Escape: ignored while saving, else as close.
    void dismiss();

private:
    void buildFields(QWidget *body);
    QWidget *buildDateBox(const CustomFieldDef &definition, const QString &label, QWidget *parent);
    QCoro::Task<> pickDate(QString definitionId);
    void setSaving(bool saving);
    [[nodiscard]] ClientWriteRequest buildRequest(const QString &name) const;
    [[nodiscard]] CustomFieldChanges pendingCustomFieldChanges() const;
    void finish(std::optional<Client> result);

    ClientInfoEditorInputs m_in;
    std::shared_ptr<ClientRepository> m_repository;
    QPointer<QWidget> m_context;
    OnClose m_onClose;
    ClientFormState m_form;
    bool m_saving = false;
    QString m_initialSnapshot;
    QMap<QString, QWidget *> m_controls;
    QMap<QString, PickerBox *> m_dateBoxes;
    QStringList m_shown;
    QPointer<DialogFrame> m_frame;
    // The frame's once shown; unshown they are deleted with the dialog.
    QPointer<CorvanaButton> m_cancel;
    QPointer<CorvanaButton> m_save;
};

} // namespace corvana
