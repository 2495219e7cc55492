#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/forms/client_form_state.h"
#include "app/crm/clients/forms/client_form_values.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/forms/feedback_button.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/record/contact.h"
#include "app/crm/contacts/widgets/client_form_contacts_table.h"
#include "app/crm/contacts/widgets/contact_forms.h"
#include "app/ui_kit/dialog_frame.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QVBoxLayout;

namespace corvana {

class ApiClient;
class ClientRepository;
class FormTextField;

// What the company dialog closes with; its caller saves it (CompanyDialog::save).
struct CompanyFormResult
{
    QString name{};
    std::optional<QString> industry{};
    std::optional<QString> size{};
    QString phone{};
    QString website{};
    QString mainBusiness{};
    std::optional<QString> city{};
    QString address{};
    std::optional<QString> customerLevel{};
    QStringList tags{};
    QString notes{};
    QList<ContactRowMap> contacts{};
    CustomFieldChanges customFieldChanges{};
};

struct CompanyDialogInputs
{
    // Only for the live duplicate-name check.
    std::shared_ptr<ClientRepository> repository{};
    // The list page's whole column list in its order, hidden ones included.
    ClientColumns columns{};
    QList<CustomFieldDef> definitions{};
    // None: a new client.
    std::optional<Client> client{};
    IndustryChooser onPickIndustry{};
};

// One row of the company dialog's contacts that merged into a contact already there.
struct ContactMergeNote
{
    QString name{};
    QString text{};
};

struct ContactSaveOutcome
{
    int failedCount = 0;
    QList<ContactMergeNote> mergeNotes{};
};

// "添加客户" / "编辑客户": the client's fields in the order and with the labels
// of the list's columns, new contact rows and custom-field values. It only
// collects: "添加"/"保存" closes it with the result, "取消" without one (after
// confirmDiscardIfDirty). A name that another client has blocks the submit.
class CompanyDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(std::optional<CompanyFormResult>)>;
    static constexpr int nameCheckDelayMs = 600;
    // The dialog frame clamps the card's 600 to its widest, 560.
    static constexpr int dialogWidth = 600;

    CompanyDialog(CompanyDialogInputs inputs, OnClose onClose, QWidget *parent = nullptr);
    ~CompanyDialog() override;

    [[nodiscard]] bool isEditing() const { return m_in.client.has_value(); }
    [[nodiscard]] QString title() const;
    // The text inputs: "name", "phone", "website", "mainBusiness", "address",
    // "tags", "notes", and a custom text field's id (only where a block shows it).
    [[nodiscard]] FormTextField *input(const QString &key) const { return m_form.input(key); }
    [[nodiscard]] QWidget *block(const QString &columnId) const { return m_blocks.value(columnId); }
    // Column ids with a block, top to bottom.
    [[nodiscard]] const QStringList &blockOrder() const { return m_order; }
    [[nodiscard]] const std::optional<QString> &nameWarning() const { return m_nameWarning; }
    [[nodiscard]] const std::optional<QString> &grade() const { return m_form.grade; }
    [[nodiscard]] const std::optional<QString> &industry() const { return m_form.industry; }
    [[nodiscard]] const std::optional<QString> &size() const { return m_form.size; }
    [[nodiscard]] const QStringList &sizeOptions() const { return m_form.sizeOptions; }
    [[nodiscard]] std::optional<QString> choice(const QString &definitionId) const
    {
        return m_form.choices.value(definitionId);
    }
    [[nodiscard]] QList<ContactRowMap> &contacts() { return m_contacts; }
    [[nodiscard]] ClientFormContactsTable *contactsTable() const { return m_contactsTable; }
    [[nodiscard]] FeedbackButton *feedbackButton() const { return m_feedback; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] CorvanaButton *submitButton() const { return m_submit; }
    [[nodiscard]] QList<QWidget *> actions() const;

    [[nodiscard]] QString snapshot() const;
    [[nodiscard]] bool isDirty() const { return !m_initialSnapshot.isEmpty() && snapshot() != m_initialSnapshot; }

    void submit();
    QCoro::Task<> cancel();
    // The live duplicate-name check of the trimmed name text.
    void checkNameTaken(const QString &text);

    // Writes a closed dialog's result: the client, then its contacts, then the
    // custom-field values (outside the local data mode), then `reload`. Toasts
    // only while `context` is shown; the writes run regardless. False when the
    // client step failed or an unexpected error stopped the save.
    static QCoro::Task<bool> save(CompanyFormResult result, std::optional<Client> client, QPointer<QWidget> context,
                                  ApiClient &api, std::shared_ptr<ClientRepository> repository,
                                  std::function<void()> reload);
    // Saves the rows one after another under the client; merges into known
    // contacts become notes. `existing`: the edited client's briefs.
    static QCoro::Task<ContactSaveOutcome> saveContacts(QString clientId, QList<ContactRowMap> rows,
                                                        std::vector<ContactBrief> existing, bool mergeFeedback = true);
    // The client's contacts now; none after a logged failure.
    static QCoro::Task<std::optional<std::vector<Contact>>> loadExistingContacts(QString clientId, bool local);

private:
    void buildForm(QVBoxLayout *column);
    QWidget *buildBlock(const ClientColumn &column);
    QWidget *buildContactsBlock(const QString &label);
    void rebuildContactsTable();
    void setNameWarning(std::optional<QString> warning);
    QCoro::Task<> runNameCheck(QString text, int generation);
    void close(std::optional<CompanyFormResult> result);

    CompanyDialogInputs m_in;
    OnClose m_onClose;
    ClientFormState m_form;
    std::optional<QString> m_nameWarning;
    QList<ContactRowMap> m_contacts;
    QString m_initialSnapshot;
    QTimer *m_nameTimer = nullptr;
    QString m_pendingName;
    // Raised by every edit of the name: an answer for an older text is dropped.
    int m_nameGeneration = 0;
    QMap<QString, QWidget *> m_blocks;
    QStringList m_order;
    QWidget *m_contactsBlock = nullptr;
    QPointer<ClientFormContactsTable> m_contactsTable;
    // The footer's buttons: the frame's once shown.
    QPointer<FeedbackButton> m_feedback;
    QPointer<CorvanaButton> m_cancel;
    QPointer<CorvanaButton> m_submit;
};

// Opens the dialog over the context's window (a click outside does not close
// it); the result, or none when cancelled. With `save` the result is written
// while the dialog stays open, and a failed write keeps it open as typed.
QCoro::Task<std::optional<CompanyFormResult>> showCompanyDialog(std::shared_ptr<ClientRepository> repository,
                                                                ClientColumns columns, QWidget *context,
                                                                QList<CustomFieldDef> definitions,
                                                                std::optional<Client> client,
                                                                IndustryChooser onPickIndustry,
                                                                FormSave<CompanyFormResult> save = {});

// The rows worth sending: any with a position, department, e-mail, wechat or
// notes; else only those whose name and phone no existing brief has.
[[nodiscard]] QList<ContactRowMap> contactRowsToSave(const QList<ContactRowMap> &rows,
                                                     const std::vector<ContactBrief> &existing);
// The labels (职位, 部门, 手机, 邮箱, 微信, 备注) of the row's values the saved contact does not hold.
[[nodiscard]] QStringList differingContactFields(const Contact &saved, const ContactRowMap &row);
// One warning toast with every note as "name：text", joined with "；".
void showContactMergeNotes(QWidget *context, const ContactSaveOutcome &outcome);
// The user-facing text of an unexpected save error; the backend's own
// explanation wins when its answer is a JSON object.
[[nodiscard]] QString saveErrorText(std::exception_ptr error);

} // namespace corvana
