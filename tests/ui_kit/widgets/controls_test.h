/*
 * Declares the form-control tests as private slots, which Qt Test finds through moc and runs in
 * declared order. A slot ending in _data fills the table for the slot named before that suffix,
 * which then runs once per row. Qt Test calls init() before and cleanup() after each such run.
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>

#include <memory>

// Buttons, cards, status views and form controls.
class ControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void buttonSizes_data();
    void buttonSizes();
    void buttonColours_data();
    void buttonColours();
    void buttonInertStates();
    void buttonLeavingClearsPressed();
    void buttonKeys_data();
    void buttonKeys();
    void cardHover();
    void windowDotGlow();
    void toggleSwitch();
    void checkboxWithoutCallback();
    void badgeColours_data();
    void badgeColours();
    void tintedIconFillsItsRect();
    void roundedBoxHasNoSeams_data();
    void roundedBoxHasNoSeams();
    void emptyAndErrorViews();
    void textFieldBelowLine_data();
    void textFieldBelowLine();
    void textFieldFrameAndPassword();
    void textFieldGrowsToItsText();
    void textFieldValidator();
    void textFieldWrapsWithoutSideScroll_data();
    void textFieldWrapsWithoutSideScroll();
    void textFieldBoxEdgesFocus_data();
    void textFieldBoxEdgesFocus();
    void dropdown();
    void dropdownNearTheWindowsEdge_data();
    void dropdownNearTheWindowsEdge();
    void segmentedTabs();
    void searchInputClear();
    void apiKeyField_data();
    void apiKeyField();
    void imagePreview();
    void screenshots();

private:
    // Null until something creates it; held by pointer so that it can be destroyed before the test
    // object itself.
    std::unique_ptr<corvana::test::TestEnv> m_env;
};
