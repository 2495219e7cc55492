/*
 * Declares a QObject whose private slots Qt Test runs as test cases in the order they stand here,
 * covering file lists, memory panels, memory export and pictures. A slot ending in _data runs
 * first and fills the table of rows for the slot with the same name minus that suffix.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// The pairing goes by name through the meta-object, so renaming a table-driven case without its
// _data partner leaves it with no rows.
class AssetPanelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filesPageByButton();
    void filesShiftedListResyncs_data();
    void filesShiftedListResyncs();
    void filesPartnerSwitchDropsNextPage();
    void filesLateAnswerOfTheEarlierPartner();
    void filesWithoutPartner();
    void filesActions_data();
    void filesActions();
    void filesDeleteCountsDownThenReloads();
    void filesSaveHoldsTheFile();
    void filesFailedLoadReplacesRows();
    void memoryPanelSkipsUnreadable();
    void memoryPanelNote_data();
    void memoryPanelNote();
    void memoryPanelLocal();
    void memoryPanelFastTabSwitch();
    void memoryPanelDeleteRefills();
    void memoryPanelDeleteDuringLoad();
    void memoryPanelSummary_data();
    void memoryPanelSummary();
    void memoryPanelClosedDuringDelete();
    void memoryExportPaths_data();
    void memoryExportPaths();
    void memoryExportJson();
    void memorySubtitles_data();
    void memorySubtitles();
    void memoryPageLocalMode();
    void memoryPageCloudWithLocalLeftovers();
    void memoryPageTimeline();
    void memoryPageDeletes();
    void memoryExportDialogSaves();
    void memoryExportDialogFailures();
    void pictures_data();
    void pictures();
};

} // namespace corvana::test
