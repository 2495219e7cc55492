#pragma once

#include "app/crm/contacts/record/contact.h"
#include "app/crm/contacts/record/contact_repository.h"
#include "app/crm/contacts/record/same_name_merge.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

class CorvanaButton;
class DialogRoute;
class FormDropdown;
class FormTextField;

// Creates a contact for the company; none on failure (it may also raise).
using SigningContactCreate = std::function<QCoro::Task<std::optional<Contact>>(QString clientId, NewContactValues values)>;

// What the form created, with the values as typed (trimmed) for the same-name note.
struct SigningContactResult
{
    Contact contact{};
    ContactFieldsMap typed{};
};

// "新增签约联系人" (480): name, nickname, gender and seven optional fields over
// the caller's create. It closes with the created contact, or none for 取消 and
// the close icon, which ask first when anything was changed (gender included).
// A click outside does not close it.
class SigningContactForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 480;

    SigningContactForm(QString companyId, QString companyName, SigningContactCreate create,
                       std::function<void(std::optional<SigningContactResult>)> onClose, QWidget *parent = nullptr);

    // The nine texts as typed and the gender, joined by U+0001.
    [[nodiscard]] QString snapshot() const;
    [[nodiscard]] bool isDirty() const { return snapshot() != m_opening; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    // "name", "nickname", "department", "position", "phone", "email", "wechat", "address", "notes".
    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    [[nodiscard]] FormDropdown *genderDropdown() const { return m_gender; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QList<QWidget *> actions() const;

    QCoro::Task<> createSigningContact();
    // The close guard: asks before discarding changes.
    QCoro::Task<> cancel();

    // Over `context`'s window; answers the created contact or none.
    static QCoro::Task<std::optional<SigningContactResult>> open(QWidget *context, QString companyId,
                                                                 QString companyName, SigningContactCreate create);

private:
    [[nodiscard]] std::optional<QString> trimmedOrNone(const QString &key) const;
    void close(std::optional<SigningContactResult> result);

    QString m_companyId;
    QString m_companyName;
    SigningContactCreate m_createContact;
    std::function<void(std::optional<SigningContactResult>)> m_onClose;
    QMap<QString, FormTextField *> m_fields;
    FormDropdown *m_gender = nullptr;
    CorvanaButton *m_create = nullptr;
    CorvanaButton *m_cancel = nullptr;
    QString m_opening;
    bool m_saving = false;
    bool m_closed = false;
};

// The signing-contact dropdown of the contract forms: optional and clearable,
// the company's contacts by name, then "新增联系人...", which calls `onAdd`
// and keeps the value; any other pick (none when cleared) goes to `onPick`.
// `contacts` is the owner's list and must outlive the dropdown.
[[nodiscard]] FormDropdown *signingContactSelect(const std::vector<Contact> *contacts, std::function<void()> onAdd,
                                                 std::function<void(std::optional<QString>)> onPick);
// A contact the form created: it replaces the listed one of its id, else
// leads the list.
void storeCreatedContact(std::vector<Contact> &contacts, const Contact &created);
// The contacts followed by the add entry, with `chosen` selected.
void setSigningContactItems(FormDropdown *select, const std::vector<Contact> &contacts,
                            const std::optional<QString> &chosen);

} // namespace corvana
