/*
 * Declares the QtTest slots, where a slot ending in _data fills the rows for its namesake.
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>

#include <memory>

// Where the file choosers open and what they remember.
class FilePickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startFolder_data();
    void startFolder();
    void pickOpensThemedAndRemembersPerPurpose();
    void savingATypedNameWithoutSuffix_data();
    void savingATypedNameWithoutSuffix();
    void portalThemeSelection_data();
    void portalThemeSelection();

private:
    // Set by init and cleared by cleanup around each row.
    std::unique_ptr<corvana::test::TestEnv> m_env;
};
