#pragma once

#include "app/crm/contacts/record/contact.h"
#include "app/crm/contracts/contract.h"
#include "app/crm/contracts/screens/contract_form_dialog.h"
#include "app/crm/contracts/screens/signing_contact_form.h"
#include "app/ui_kit/corvana_button.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

class ContractDateField;
class CorvanaButton;
class DialogRoute;
class FormDropdown;
class FormTextField;
class ToggleSwitch;

// What the creation dialog loads and writes through; it touches no repository itself.
struct ContractCreateArgs
{
    QString companyId{};
    QString companyName{};
    std::optional<QString> projectId{};
    std::optional<QString> projectName{};
    std::function<QCoro::Task<std::vector<Contact>>(QString clientId)> loadContacts{};
    SigningContactCreate createContact{};
    // The stored contract, or none; may raise.
    std::function<QCoro::Task<std::optional<Contract>>(Json fields)> submit{};
    std::function<QCoro::Task<std::vector<DealOption>>(QString clientId)> loadProjects{};
    std::function<QCoro::Task<std::optional<DealOption>>(QString clientId, QString name)> createProject{};
};

// The contract for a deal just won, in one dialog of two steps: "恭喜成交！"
// (420) offers it, "创建合同" (the frame's 560) takes it. The client is fixed,
// a deal is required, the contract starts active and renewable, dated today,
// today and a year ahead; the end may not come before the start. While the
// contract is being stored, closing is inert.
class ContractCreatePage : public QObject
{
    Q_OBJECT
public:
    ContractCreatePage(ContractCreateArgs args, DialogRoute *route);
    ~ContractCreatePage() override;

    [[nodiscard]] int step() const { return m_step; }
    void setStep(int step);
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] QWidget *congratsView() const { return m_congrats; }
    [[nodiscard]] QWidget *formView() const { return m_form; }
    // "title", "number", "amount", "terms", "notes", "reminder".
    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    [[nodiscard]] FormDropdown *dealSelect() const { return m_deal; }
    [[nodiscard]] FormDropdown *typeSelect() const { return m_type; }
    [[nodiscard]] FormDropdown *contactSelect() const { return m_contact; }
    [[nodiscard]] ContractDateField *dateField(const QString &kind) const { return m_dates.value(kind); }
    [[nodiscard]] ToggleSwitch *renewableSwitch() const { return m_renewable; }
    [[nodiscard]] QWidget *dateErrorLine() const;
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] CorvanaButton *laterButton() const { return m_later; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] CorvanaButton *backButton() const { return m_back; }
    [[nodiscard]] const std::optional<QString> &dealId() const { return m_dealId; }
    [[nodiscard]] const std::optional<QString> &contactId() const { return m_contactId; }
    [[nodiscard]] const std::vector<DealOption> &dealOptions() const { return m_dealOptions; }
    [[nodiscard]] const std::vector<Contact> &contacts() const { return m_contacts; }
    [[nodiscard]] const std::optional<DateTime> &dateValue(const QString &kind) const;
    [[nodiscard]] bool isRenewable() const { return m_isRenewable; }
    [[nodiscard]] QString contractType() const { return m_contractType; }

    QCoro::Task<> saveNewContract();
    QCoro::Task<> promptNewProject();
    QCoro::Task<> openSigningContactForm();
    QCoro::Task<> pickDate(QString kind);
    void clearDate(const QString &kind);
    // What a pick stores (tests set dates without the picker).
    void setDate(const QString &kind, const std::optional<DateTime> &date);
    [[nodiscard]] Json fieldMap() const;
    // Every close but a save's: false; inert while saving.
    void dismiss();

private:
    QWidget *buildCongrats();
    QWidget *buildForm();
    void renderDeals();
    void renderContacts();
    void showFrame();
    void finish(bool created);
    QCoro::Task<> loadContacts();
    QCoro::Task<> loadProjects();

    ContractCreateArgs m_args;
    QPointer<DialogRoute> m_route;
    int m_step = 0;
    bool m_saving = false;
    bool m_finished = false;
    QString m_contractType = QStringLiteral("other");
    bool m_isRenewable = true;
    QMap<QString, std::optional<DateTime>> m_dateValues;
    std::optional<QString> m_dealId;
    std::optional<QString> m_contactId;
    std::vector<DealOption> m_dealOptions;
    std::vector<Contact> m_contacts;

    QPointer<QWidget> m_congrats;
    QPointer<QWidget> m_form;
    QMap<QString, FormTextField *> m_fields;
    FormDropdown *m_deal = nullptr;
    FormDropdown *m_type = nullptr;
    FormDropdown *m_contact = nullptr;
    QMap<QString, ContractDateField *> m_dates;
    QWidget *m_dateError = nullptr;
    ToggleSwitch *m_renewable = nullptr;
    QPointer<CorvanaButton> m_later;
    QPointer<CorvanaButton> m_create;
    QPointer<CorvanaButton> m_cancel;
    QPointer<CorvanaButton> m_save;
    CorvanaButton *m_back = nullptr;
};

// Shows the dialog over `context`'s window; true when a contract was created.
QCoro::Task<bool> showContractCreateDialog(QWidget *context, ContractCreateArgs args);

} // namespace corvana
