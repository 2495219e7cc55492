/*
 * Declares the Qt Test class for the vector store's tests. Qt runs init and cleanup around each
 * test function, and a slot ending in _data supplies the rows for its namesake. The environment is
 * a member, so init, the running test and cleanup reach the same one.
 */
#pragma once

#include "tests/support/test_env.h"

#include <QObject>

#include <memory>


class LocalVectorStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void emptyStoreDoesNotEmbedTheQuery();
    void storedBlobIsReadBack();
    void scoreThreshold_data();
    void scoreThreshold();
    void everySplitRanksAsOneScan_data();
    void everySplitRanksAsOneScan();
    void diversify_data();
    void diversify();
    void searchSpreadsOverTypes();
    void searchInPartsRanksAsOneScan();
    void otherVersionIsNotLoaded();
    void upsertReplacesAndRemoveDeletes();
    void largeBatchIsWrittenWhole_data();
    void largeBatchIsWrittenWhole();
    void failedPartWritesNothing_data();
    void failedPartWritesNothing();
    void searchKeepsItsSnapshot();
    void searchRefusesATypeThatIsNoText();
    void openCachesTheStoreInItsOwner();

private:
    std::unique_ptr<corvana::test::TestEnv> m_env;
};
