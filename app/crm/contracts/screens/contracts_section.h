#pragma once

#include "app/crm/contracts/contract.h"
#include "app/ui_kit/corvana_card.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvana {

class ClientDetailPage;
class CorvanaButton;
class StyledLabel;

// One contract on the client page: title and number, status and type, amount
// and deal, the three dates; within 30 days of its end the end date turns
// bold in the error colour with a "N天后" chip.
class ContractCard : public CorvanaCard
{
    Q_OBJECT
public:
    ContractCard(Contract contract, std::function<void(const Contract &)> onOpen, QWidget *parent = nullptr);
    [[nodiscard]] const Contract &contract() const { return m_contract; }
    // The "N天后" chip's text, empty without one.
    [[nodiscard]] QString expiryChip() const { return m_chip; }
    [[nodiscard]] StyledLabel *endDateLabel() const { return m_end; }
    [[nodiscard]] QStringList texts() const;

private:
    Contract m_contract;
    QString m_chip;
    StyledLabel *m_end = nullptr;
};

struct ContractsSectionInputs
{
    std::vector<Contract> contracts{};
    bool loading = false;
    std::optional<QString> error{};
    std::function<void()> onRetry{};
    std::function<void()> onCreate{};
    std::function<void(const Contract &)> onOpen{};
};

// The client page's contracts: a ring while loading, the error with 重试, or
// "共 N 份合同" with 新建合同 over the cards (or the empty view with 创建第一份合同).
class ContractsSection : public QWidget
{
    Q_OBJECT
public:
    explicit ContractsSection(ContractsSectionInputs inputs, QWidget *parent = nullptr);
    [[nodiscard]] QList<ContractCard *> cards() const;
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] QString headline() const { return m_headline; }

private:
    CorvanaButton *m_create = nullptr;
    CorvanaButton *m_retry = nullptr;
    QString m_headline;
};

// The page's contracts as records (the page holds them as QVariants).
[[nodiscard]] std::vector<Contract> contractsOf(const std::vector<QVariant> &items);

// The dialog for the contract, or a new one of the page's client; after a save
// the deals and contracts reload, then the toast.
QCoro::Task<> openContractDialogFromPage(ClientDetailPage *page, std::optional<Contract> contract);

// The block the page shows in its contracts tab.
[[nodiscard]] QWidget *clientContractsBlock(ClientDetailPage &page);

} // namespace corvana
