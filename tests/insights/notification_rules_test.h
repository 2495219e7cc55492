#pragma once

#include <QObject>

// The burst merge, the server mapping and its mended de-duplication, the poller.
class NotificationRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void burstMerge_data();
    void burstMerge();
    void thirdNoticeAfterTheWindowStartsANewEntry();
    void subtitleMerge_data();
    void subtitleMerge();
    void listKeepsTheNewestHundred();
    void unknownNamesLoadWithFallbacks();
    void markAllReadKeepsEarlierReadTimes();
    void dealSummaryWithoutADeal();
    void dealsAreaPostsThroughTheModule();
    void serverMapping_data();
    void serverMapping();
    void dismissedServerNoticeStaysAway();
    void sameCompanySummaryWaitsUntilTheFirstIsRead();
    void recurringFailureWithinHalfAnHourIsHeldBack();
    void takenInNoticesNeverReturn_data();
    void takenInNoticesNeverReturn();
    void serverReadMarkIsHonoured();
    void noticeWithoutIdIsListedOnce();
    void serverIdOfEitherKind_data();
    void serverIdOfEitherKind();
    void listAnswers_data();
    void listAnswers();
    void pollerPollsAtOnceThenPerTick();
    void pollerAnswerAfterLogoutChangesNothing();
};
