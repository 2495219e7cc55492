/*
 * Declares a QObject whose private slots Qt Test runs as test functions, with init() and cleanup()
 * called around each run. A slot ending in _data fills the table for its namesake, which then runs
 * once per row. m_env owns the test environment.
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>

#include <memory>

// The reconciled controls: keyboard, states and the shared widgets of later screens.
class DesignSystemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void buttonStates_data();
    void buttonStates();
    void cardAndRow();
    void keyboardOrderAndActivation();
    void selectStates();
    void selectMenuKeys();
    void searchFieldController();
    void windowDotTooltip();
    void chips();
    void warnedField();
    void banner();
    void typewriterStep_data();
    void typewriterStep();
    void typewriterText();
    void datePicker();
    void datePickerLooks_data();
    void datePickerLooks();
    void designedFontPair();
    void dialogBodyColour_data();
    void dialogBodyColour();
    void gallery();

private:
    std::unique_ptr<corvana::test::TestEnv> m_env;
};
