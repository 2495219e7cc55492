#pragma once

#include <QObject>

namespace corvana::test {

// The agent-output data cards, the suggestion chips, the credit and error
// cards, the structured output with its text charts and the plan cards, as
// the user sees them in both palettes.
class OutputCardsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dataCards_data();
    void dataCards();
    void linksAndNavigation();
    void busyStates();
    void errorAndCreditCards();
    void structuredOutputViews_data();
    void structuredOutputViews();
    void textChartBars();
    void deepenOffer();
    void planModeCard_data();
    void planModeCard();
    void planBoard();
    void bubbleRoutes();
    void sheets_data();
    void sheets();
};

} // namespace corvana::test
