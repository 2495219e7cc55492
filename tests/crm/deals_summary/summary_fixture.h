#pragma once

#include "app/core/json.h"
#include "app/crm/deals/project.h"
#include "app/crm/deals/summary/sales_summary.h"
#include "app/crm/deals/summary/sales_summary_job.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace corvana::test {

[[nodiscard]] Project deal(const QString &id, const QString &name, const QString &stage);

// A finished review of client "k1" with every shown field filled.
[[nodiscard]] Json fullSummaryJson(const QString &outcome = QStringLiteral("won"));
[[nodiscard]] SalesSummary fullSummary(const QString &outcome = QStringLiteral("won"));

// "title|message" of every notice banner still up in the window of `w`.
[[nodiscard]] QStringList bannerTexts(QWidget *w);

// Catches the win/loss notices instead of the notification centre.
class NoticeCatcher
{
public:
    NoticeCatcher();
    ~NoticeCatcher();
    [[nodiscard]] const QList<SalesSummaryJob> &jobs() const { return *m_jobs; }

private:
    std::shared_ptr<QList<SalesSummaryJob>> m_jobs;
};

// The client page as the summary state sees it: deals and a selection the test moves.
struct PageDeals
{
    std::vector<Project> deals;
    std::optional<QString> selectedId;
    [[nodiscard]] std::optional<Project> selected() const;
};

} // namespace corvana::test
