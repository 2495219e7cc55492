#pragma once

#include <QObject>

// The calendar's arithmetic without widgets: ranges, day membership, lanes,
// the editor's payloads, duplicates and the feed link.
class CalendarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ranges_data();
    void ranges();
    void berlinSpringWeekKeepsSevenDaysAndTwentyFourRows();
    void dayMembership_data();
    void dayMembership();
    void lanes();
    void defaultStart_data();
    void defaultStart();
    void customRules_data();
    void customRules();
    void eventChanges();
    void newEventInLocalMode();
    void duplicates_data();
    void duplicates();
    void actionToEvent();
    void subscriptionLink_data();
    void subscriptionLink();
    void subscriptionReading();
};
