#pragma once

#include <QObject>

namespace corvana::test {

// Weeks, months, labels, ranges and the digest of the work log's period groups.
class TimelineGroupsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void weeksAndMonths();
    void weekAcrossTheClockChange();
    void labelsAndTitles_data();
    void labelsAndTitles();
    void rangesCountsAndDigest();
};

// The war reports kept per device and space.
class ReportCacheTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scopes();
    void readsOnlyWellFormedMembers();
    void prunesAfter190Days();
    void legacyEntriesGoOnce();
    void putKeepsOtherKeys();
};

// Generating a war report in both data modes.
class ReportGenerationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cloudReportIsStoredAndAnnounced();
    void failureMessages_data();
    void failureMessages();
    void localDigestAndTitle();
    void localDigestComesFromUnfilteredDays();
    void failedSaveKeepsTheReport();
    void spaceSwitchKeepsTheOldScope();
};

// The page: loads, filters, cards, the report bar and view, notices, pictures.
class WorkLogPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void staleAnswersAreDropped();
    void filtersAndEmptyViews();
    void pullOnTheListReloads();
    void syncPullReloadsTheFilteredPeriod();
    void companyAndScreenshotTaps();
    void unreadableCompanyTapSaysSo_data();
    void unreadableCompanyTapSaysSo();
    void weekBadgeFitsItsLabel_data();
    void weekBadgeFitsItsLabel();
    void barAndView_data();
    void barAndView();
    void confirmDialogsStartOnlyOnConfirm();
    void notices();
    void pictures();
};

} // namespace corvana::test
