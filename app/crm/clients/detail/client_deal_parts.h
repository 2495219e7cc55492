#pragma once

#include "app/crm/deals/panel/deals_column.h"
#include "app/crm/deals/project.h"

#include <QString>

#include <functional>

class QWidget;

namespace corvana {

// What the client page lends the deal column's pieces.
struct ClientDealPartsActions
{
    std::function<void(const Project &)> setDefault{};
    std::function<void(const Project &)> edit{};
    std::function<void(const Project &)> remove{};
    // The win/loss control of a closed deal.
    std::function<QWidget *(const Project &)> summaryButton{};
    std::function<QWidget *()> contractsView{};
    std::function<QWidget *()> assetsView{};
    // The API base the screenshot strip and the thumbnails resolve against.
    std::function<QString()> baseUrl{};
};

// The deal column's real pieces: the header card with its stage bar, the
// list states, the floating "跟进", the stage marks and screenshot strip of
// the cards, and the stage rules.
[[nodiscard]] DealPanelParts clientDealPanelParts(ClientDealPartsActions actions);

} // namespace corvana
