/*
 * Declares a Qt Test class whose private slots are run one by one by the test runner, in the order
 * they stand here. A slot ending in _data fills the table for the slot of the same name, which
 * then runs once per row. The environment and window are members, so test slots can share them
 * with init() and cleanup().
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>
#include <QWidget>

#include <memory>

// Toasts, banners, the inline info bar and the dialogs, over a real window.
class FeedbackTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Called by Qt Test before every test function and every data row, with cleanup() after each.
    void init();
    void cleanup();

    void toastLayoutAndButtons();
    void deletedToastLeavesNoClickZone();
    void toastsStackAndExpireOnTheirOwn();
    void toastWithZeroDurationSlidesStraightOut();
    void bannerTitles_data();
    void bannerTitles();
    void errorBannerRetryClosesFirst();
    void bannerActionThenTimerRemovesOnce();
    void twoErrorBannersStack();
    void bannerOpensBelowWindowButtons();
    void inlineInfoBarHiding_data();
    void inlineInfoBarHiding();
    void confirmDialogAnswers_data();
    void confirmDialogAnswers();
    void confirmActionDialogAnswers_data();
    void confirmActionDialogAnswers();
    void dialogFrameWidth_data();
    void dialogFrameWidth();
    void dialogFrameShowsAFixedBodyWhole();
    void dialogFrameWithoutCloseIsInert();
    void discardGuard_data();
    void discardGuard();
    void discardGuardFormClosedWhileAsking();
    void textInputDialogResults();
    void backdropKeepsWhatIsBelowVisible_data();
    void backdropKeepsWhatIsBelowVisible();
    void stackedDialogRepaintsItsOutlineWhenItGrows();
    void dialogKeepsThePageOutOfReach();
    void formOpensWithTheKeyboardInItsField_data();
    void formOpensWithTheKeyboardInItsField();
    void formEscapeCancelsUnlessSaving();
    void dialogWithoutWindowStandsAlone();
    void answerSurvivesAShortEventPass();
    void screenshots();

private:
    // Declared before m_window, so on destruction the window goes first, while the environment
    // still exists.
    std::unique_ptr<corvana::test::TestEnv> m_env;
    std::unique_ptr<QWidget> m_window;
};
