#pragma once

#include <QObject>

namespace corvana::test {

// The war report card, the reply footer with its copy and rating, and the
// rating call against the fake backend.
class ReplyFooterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void warReportMeta_data();
    void warReportMeta();
    void copyText_data();
    void copyText();
    void copyShowsCopiedForTwoSeconds();
    void ratingToggles();
    void ratingSurvivesANewBubbleWidth();
    void ratingAttempts_data();
    void ratingAttempts();
    void failedRatingKeepsChoice();
    void closedFooterShowsNothing();
    void creditsAndLook_data();
    void creditsAndLook();
};

// The action log with its steps and quick undo, and the daily brief.
class ActionLogBriefTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void subtitles_data();
    void subtitles();
    void undoUntilDeadline();
    void steps();
    void briefStates();
    void briefSendsLabel();
    void briefPngs_data();
    void briefPngs();
};

} // namespace corvana::test
