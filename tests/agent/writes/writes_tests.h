/*
 * Declares two test classes whose private slots QtTest finds through the meta-object and runs in
 * declared order. A slot ending in _data supplies the rows for the slot it is named after, and
 * init and cleanup run around each row.
 */
#pragma once

#include "tests/agent/writes/writes_fixture.h"

#include <QObject>

#include <memory>

namespace corvana::test {

class WriteToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void refusals_data();
    void refusals();
    void landedWrites();
    void followupStage_data();
    void followupStage();
    void warReports();

private:
    // Held by pointer so that init can build it and cleanup can destroy it.
    std::unique_ptr<WritesFixture> m_fx;
};

class UndoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void restoresTheStateBefore_data();
    void restoresTheStateBefore();
    void undoneClientStaysGoneAfterSync();
    void windowAndOrder();
    void otherSpaceWritesNothing();
    void changedTargetLeftAlone_data();
    void changedTargetLeftAlone();
    void goneTargets_data();
    void goneTargets();
    void clientWithHandMadeRecordsStays();
    void onlyWhatTheWriteTouched();
    void outboxFailureChangesNothing();

private:
    std::unique_ptr<WritesFixture> m_fx;
};

} // namespace corvana::test
