/*
 * Lists the test cases as private slots, which Qt Test runs in declaration order. A slot whose
 * name ends in _data fills a table first, and the slot of the same name without that ending then
 * runs once per row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class AssetScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void experienceStates_data();
    void experienceStates();
    void experienceLoads();
    void experienceLocalModeSendsNothing();
    void experienceBlankSummaryBlocksConfirm();
    void clientTab();
    void clientTapLeavesThePage_data();
    void clientTapLeavesThePage();
    void clientPageCountsBothTotals();
    void cardButtons_data();
    void cardButtons();
    void cardRemovedMidDownload();
    void profileForm();
    void knowledgePageClientFilter();
    void rawMaterialsLoadOnFirstOpen();
    void knowledgeTabsWaitForTheEnteredSpace_data();
    void knowledgeTabsWaitForTheEnteredSpace();
    void pictures_data();
    void pictures();
};

} // namespace corvana::test
