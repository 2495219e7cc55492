#pragma once

#include "app/crm/clients/record/client.h"
#include "app/crm/contacts/record/contact.h"
#include "app/crm/contracts/contract.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTimer;
class QVBoxLayout;

namespace corvana {

class ContractDateField;
struct Project;
class CorvanaButton;
class DialogRoute;
class FormDropdown;
class FormTextField;
class SearchInput;
class StyledLabel;
class TextButton;
class TextController;
class ToggleSwitch;

struct ContractFormArgs
{
    // Given: edit mode.
    std::optional<Contract> contract{};
    std::optional<QString> initialCompanyId{};
    std::optional<QString> initialCompanyName{};
    // An edit emptied the amount, was saved, and the stored contract still has one.
    std::function<void()> onAmountNotCleared{};
};

// A deal the contract can link: id and the name shown.
using DealOption = std::pair<QString, QString>;

// "新建合同" / "编辑合同": the contract's fields, its company (type-ahead search
// or the company picker), one of the company's won deals and a signing contact
// (or one made on the spot), saved through the contract repository of the data
// mode. Validation runs only on save, each failure in the "提示" alert. While a
// save, archive or delete runs, closing is inert and the actions are busy, so
// the answer always tells whether the contract was written.
class ContractFormDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int requestedWidth = 620;

    ContractFormDialog(ContractFormArgs args, std::function<void(bool)> onClose, QWidget *parent = nullptr);
    ~ContractFormDialog() override;

    // Modal over `context`'s window: true after a save, archive or delete.
    static QCoro::Task<bool> show(QWidget *context, ContractFormArgs args);

    [[nodiscard]] bool isEditMode() const { return m_args.contract.has_value(); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] bool isBusy() const { return m_saving || m_working; }

    // "title", "number", "amount", "terms", "notes", "reminder".
    [[nodiscard]] FormTextField *field(const QString &key) const { return m_fields.value(key); }
    [[nodiscard]] StyledLabel *amountLabel() const { return m_amountLabel; }
    [[nodiscard]] FormDropdown *typeSelect() const { return m_type; }
    [[nodiscard]] FormDropdown *statusSelect() const { return m_status; }
    [[nodiscard]] FormDropdown *dealSelect() const { return m_deal; }
    [[nodiscard]] QWidget *noDealBox() const { return m_noDeal; }
    [[nodiscard]] FormDropdown *contactSelect() const { return m_contact; }
    [[nodiscard]] SearchInput *companySearch() const { return m_search; }
    [[nodiscard]] QWidget *resultPanel() const { return m_panel; }
    // The panel's line: "搜索中...", the error or "未找到匹配的公司".
    [[nodiscard]] StyledLabel *resultLine() const { return m_panelLine; }
    [[nodiscard]] QWidget *resultList() const { return m_resultList; }
    // "signed", "start", "end".
    [[nodiscard]] ContractDateField *dateField(const QString &kind) const { return m_dates.value(kind); }
    [[nodiscard]] StyledLabel *dateErrorLine() const { return m_dateErrorLine; }
    [[nodiscard]] ToggleSwitch *renewableSwitch() const { return m_renewable; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] TextButton *archiveButton() const { return m_archive; }
    [[nodiscard]] TextButton *deleteButton() const { return m_delete; }
    [[nodiscard]] QList<QWidget *> actions() const;

    [[nodiscard]] const std::optional<QString> &companyId() const { return m_companyId; }
    [[nodiscard]] const std::optional<QString> &companyName() const { return m_companyName; }
    [[nodiscard]] const std::optional<QString> &dealId() const { return m_dealId; }
    [[nodiscard]] const std::optional<QString> &contactId() const { return m_contactId; }
    [[nodiscard]] const std::vector<DealOption> &wonDealOptions() const { return m_dealOptions; }
    [[nodiscard]] const std::vector<Contact> &companyContacts() const { return m_contacts; }
    [[nodiscard]] const std::vector<Client> &searchResults() const { return m_results; }
    [[nodiscard]] bool resultsShown() const { return m_resultsShown; }
    [[nodiscard]] bool isSearching() const { return m_searching; }
    [[nodiscard]] const std::optional<QString> &searchError() const { return m_searchError; }
    [[nodiscard]] const std::optional<QString> &dateError() const { return m_dateError; }

    // Tests shorten the pause after typing (300 ms).
    void setSearchDelay(std::chrono::milliseconds delay);

    // ---- operations
    QCoro::Task<> saveContract();
    QCoro::Task<> confirmArchiveContract();
    QCoro::Task<> confirmDeleteContract();
    QCoro::Task<> pickContractDate(QString kind);
    void clearContractDate(const QString &kind);
    // What a pick stores (tests set dates without the picker).
    void setDate(const QString &kind, const std::optional<DateTime> &date);
    void scheduleCompanySearch(const QString &text);
    QCoro::Task<> searchCompanies(QString text);
    void selectCompany(const Client &client);
    void openCompanyPicker();
    QCoro::Task<> loadWonProjectsForContract(QString companyId);
    QCoro::Task<> loadCompanyContactsForContract(QString companyId);
    QCoro::Task<> openSigningContactForm();
    // The field map a save sends now (the checks passed).
    [[nodiscard]] Json fieldMap() const;
    // 取消, the close icon, Escape and the backdrop; inert while busy.
    void cancel();

private:
    [[nodiscard]] std::optional<QString> firstFailedCheck() const;
    void setBusy(bool saving, bool working);
    void close(bool saved);
    void renderResults();
    void renderDeals();
    void renderContacts();
    [[nodiscard]] QString currency() const;

    ContractFormArgs m_args;
    std::function<void(bool)> m_onClose;
    bool m_closed = false;
    bool m_saving = false;
    bool m_working = false;

    QString m_contractType;
    QString m_statusKey;
    bool m_isRenewable = false;
    QMap<QString, std::optional<DateTime>> m_dateValues;
    std::optional<QString> m_dateError;
    std::optional<QString> m_companyId;
    std::optional<QString> m_companyName;
    std::optional<QString> m_dealId;
    std::optional<QString> m_contactId;

    std::vector<Client> m_results;
    bool m_resultsShown = false;
    bool m_searching = false;
    std::optional<QString> m_searchError;
    quint64 m_searchGeneration = 0;
    QString m_pendingSearch;
    bool m_settingSearchText = false;
    std::vector<DealOption> m_dealOptions;
    std::vector<Contact> m_contacts;

    QMap<QString, FormTextField *> m_fields;
    StyledLabel *m_amountLabel = nullptr;
    FormDropdown *m_type = nullptr;
    FormDropdown *m_status = nullptr;
    FormDropdown *m_deal = nullptr;
    QWidget *m_noDeal = nullptr;
    FormDropdown *m_contact = nullptr;
    TextController *m_searchText = nullptr;
    SearchInput *m_search = nullptr;
    QTimer *m_searchTimer = nullptr;
    QWidget *m_panel = nullptr;
    StyledLabel *m_panelLine = nullptr;
    QWidget *m_resultList = nullptr;
    QVBoxLayout *m_resultRows = nullptr;
    QMap<QString, ContractDateField *> m_dates;
    StyledLabel *m_dateErrorLine = nullptr;
    ToggleSwitch *m_renewable = nullptr;
    CorvanaButton *m_save = nullptr;
    CorvanaButton *m_cancel = nullptr;
    TextButton *m_archive = nullptr;
    TextButton *m_delete = nullptr;
};

// Deal options of a company: its won deals in order; in edit mode the
// contract's own deal is kept when it is no longer won ("名（谈判中）"), or
// under its stored name, or "商机已删除" when it is gone.
[[nodiscard]] std::vector<DealOption> buildWonProjectOptions(const std::vector<Project> &deals,
                                                             const std::optional<Contract> &edited,
                                                             const QString &companyId);

} // namespace corvana
