#pragma once

#include "app/crm/contacts/record/contact.h"
#include "app/ui_kit/dialog_frame.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

class CorvanaButton;
class FormTextField;
class ToggleChip;

// What the full contact form closes with. An absent optional leaves the stored
// value alone, an empty text clears it (as ContactInput reads them).
struct ContactFormResult
{
    QString name{};
    std::optional<QString> nickname{};
    std::optional<QString> gender{};
    std::optional<QString> department{};
    std::optional<QString> position{};
    std::optional<QString> phone{};
    std::optional<QString> wechat{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    std::optional<QString> notes{};
};

// The typed text trimmed when there is any; else "" when the earlier value had
// text (the user emptied it); else absent. An add never gives empty texts.
[[nodiscard]] std::optional<QString> keepOrClear(const std::optional<QString> &earlier, const QString &typed);
[[nodiscard]] bool isValidContactEmail(const QString &text);

// The full contact form ("新增联系人" / "编辑联系人"): ten fields, three checks
// shown under their fields. It writes nothing: it closes through `onClose`
// with the result, or with none for "取消" and the close control (after
// confirmDiscardIfDirty when something changed).
class ContactFormDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(std::optional<ContactFormResult>)>;
    static constexpr int dialogWidth = 400;

    ContactFormDialog(std::optional<Contact> contact, OnClose onClose, QWidget *parent = nullptr);

    // "name", "nickname", "department", "position", "phone", "wechat", "email", "address", "notes".
    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    [[nodiscard]] ToggleChip *genderChip(const QString &label) const { return m_genderChips.value(label); }
    [[nodiscard]] const std::optional<QString> &heldGender() const { return m_gender; }
    // "男", "女" or "未知" (none).
    void chooseGender(const QString &label);
    [[nodiscard]] QString snapshot() const;
    [[nodiscard]] bool isDirty() const { return snapshot() != m_initialSnapshot; }
    [[nodiscard]] QList<QWidget *> actions() const;

    void save();
    QCoro::Task<> cancel();

    // Shows the form over `context`'s window; a click outside does not close it.
    // With `save` the form closes only once that write went through.
    static QCoro::Task<std::optional<ContactFormResult>> show(QWidget *context, std::optional<Contact> contact,
                                                              FormSave<ContactFormResult> save = {});

private:
    void close(std::optional<ContactFormResult> result);
    void refreshGender();

    std::optional<Contact> m_contact;
    OnClose m_onClose;
    QMap<QString, FormTextField *> m_fields;
    QMap<QString, ToggleChip *> m_genderChips;
    std::optional<QString> m_gender;
    QString m_initialSnapshot;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_save = nullptr;
};

// A contact row of the company dialog: "name", "phone", "email", "position",
// "department", "wechat", "notes".
using ContactRowMap = QMap<QString, QString>;

// The short contact form of the company dialog ("添加联系人" / "编辑联系人"):
// seven fields; a submit stops at the first failed check and says it in a
// short message for 2 s. Closes with the trimmed row, or none.
class QuickContactDialog : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(std::optional<ContactRowMap>)>;
    static constexpr int dialogWidth = 400;

    QuickContactDialog(std::optional<ContactRowMap> initial, OnClose onClose, QWidget *parent = nullptr);

    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    [[nodiscard]] const QString &lastMessage() const { return m_lastMessage; }
    [[nodiscard]] QString snapshot() const;
    [[nodiscard]] bool isDirty() const { return snapshot() != m_initialSnapshot; }
    [[nodiscard]] QList<QWidget *> actions() const;
    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }

    void submit();
    QCoro::Task<> cancel();

    static QCoro::Task<std::optional<ContactRowMap>> show(QWidget *context, std::optional<ContactRowMap> initial);

private:
    void fail(const QString &message);
    void close(std::optional<ContactRowMap> result);

    OnClose m_onClose;
    QMap<QString, FormTextField *> m_fields;
    QString m_initialSnapshot;
    QString m_lastMessage;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_confirm = nullptr;
};

} // namespace corvana
