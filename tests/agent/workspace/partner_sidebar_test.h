#pragma once

#include <QObject>

// The workspace's partner sidebar: sections, search, rows, the row menu and
// its flows, the brief card, the panel tabs and the folded rail.
class PartnerSidebarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sections_data();
    void sections();
    void rowMenuEntries_data();
    void rowMenuEntries();
    void archivedTapKeepsConversation();
    void renameSendsNothing_data();
    void renameSendsNothing();
    void renameAnswers();
    void editKeepsPinAndSays();
    void deleteOnlyOnConfirm();
    void dialogAnsweredAfterSidebarClosed();
    void panelTabsAndBrief();
    void railShowsActivePartners();
    void rowsUpdatedInPlace();
    void longNameFollowsWidth();
    void pictures();
};
