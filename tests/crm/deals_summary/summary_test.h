#pragma once

#include <QObject>

namespace corvana::test {

class AiFieldReadersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stringLists_data();
    void stringLists();
    void objectLists_data();
    void objectLists();
    void improvementTexts_data();
    void improvementTexts();
    void cleanAiText();
};

class SalesSummaryRecordTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void strictReading_data();
    void strictReading();
    void countsDropTheirFraction();
    void lookupByDeal();
    void clipboardText();
    void clipboardWithoutCounts();
    void restCalls();
};

class SalesSummaryFlowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadNeedsAClosedDeal();
    void localModeRefusesAndAsksNothing();
    void refusalShowsTheServersDetail();
    void regenerateOverAnOldReviewWaitsForProcessing();
    void reopenedDealWaitsForTheNewReview();
    void dealSwitchKeepsThePolledDeal();
    void processingTooLongTimesOut();
    void closedPageStopsSilently();
    void staleTenantStopsWithoutNotice();
    void failedReviewShowsItsReason();
    void confirmThenStart();
    void dialogRegenerateReopensWithTheFreshReview();
    void openAfterAFailedLoadOffersRetry();
};

class SalesSummaryWidgetsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void buttonStates();
    void dialogBodies_data();
    void dialogBodies();
    void dialogShowsTheClientLevelReview();
    void wonDealWithOnlyFailureReasons();
    void fencedPainPointsShowInTheDialog();
    void copyRestartsTheFade();
    void generateConfirmDialog();
    void pictures();
};

} // namespace corvana::test
