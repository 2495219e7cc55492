/*
 * Declares a Qt Test object whose private slots run as test cases, init and cleanup around each
 * one, with strictDates_data feeding strictDates its rows.
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>

#include <memory>

class LocalQueryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void strictDates_data();
    void strictDates();
    void timelineNeedsASummaryAndFindsConcerns();
    void pendingDateBounds();
    void salesActionsWithoutDueTimeComeLast();
    void importBatchRollbackWindow();

private:
    std::unique_ptr<corvana::test::TestEnv> m_env;
};
