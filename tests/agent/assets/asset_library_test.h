/*
 * Declares the Qt Test slots for the asset library, where a slot ending in _data fills the table
 * of rows that its namesake then runs once for each.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Qt finds the slots by name through the meta-object, so a test and its _data slot have to be
// renamed together.
class AssetLibraryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storageSizes_data();
    void storageSizes();
    void searchWaitsForTheLastKey();
    void pagesUntilTheTotal();
    void pageOfRepeatsEndsPaging_data();
    void pageOfRepeatsEndsPaging();
    void filterChangeDropsRunningPage();
    void rowShowsRawStatus();
    void emptyStates_data();
    void emptyStates();
    void clientChipWithoutName();
    void localModeShowsNoticeOnly();
    void rowMenus_data();
    void rowMenus();
    void templateToggleSendsValue();
    void pdfSaveGuardedPerFormat();
    void shareLinks_data();
    void shareLinks();
    void shareRefusal_data();
    void shareRefusal();
    void cancelledDialogsSendNothing_data();
    void cancelledDialogsSendNothing();
    void deleteRemovesRowBeforeReload();
    void knowledgeDraftLabel();
    void assetLibraryRoute();
    void pictures_data();
    void pictures();
};

} // namespace corvana::test
