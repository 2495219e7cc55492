/*
 * Declares two Qt Test classes, one for artifact records, downloads and saving, the other for
 * memories and profiles. Each private slot is a test, except that a slot ending in _data fills the
 * table its partner reads, row by row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class ArtifactDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void records_data();
    void records();
    void pageSkipsBadItem();
    void listQuery();
    void shareAnswers();
    void writesAcceptAnySuccess();
    void downloadTargets_data();
    void downloadTargets();
    void downloadRefusals_data();
    void downloadRefusals();
    void brokenTransferLeavesNoFile();
    void saveNames_data();
    void saveNames();
    void saveOutcomes();
};

class MemoryProfileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deleteRelinksChains();
    void savesInOneTickKeepTheirOwnIds();
    void saveKeepsNewest500();
    void accountsKeepTheirOwnData();
    void unkeyedValuesMoveOnce();
    void cloudMemoryCalls();
    void profileRecords();
};

} // namespace corvana::test
