#pragma once

#include <QObject>

namespace corvana::test {

// The workspace's layout by width, its sidebar frame with the stored layout,
// the rail items, the header, the context popover and the conversation column.
class WorkspaceLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layoutByWidth_data();
    void layoutByWidth();
    void panelWidthAndFloating();
    void automationTabFitsThePanel_data();
    void automationTabFitsThePanel();
    void drawerClosesBeforeItsActions();
    void sessionFilesToggle_data();
    void sessionFilesToggle();
    void sidebarLayout_data();
    void sidebarLayout();
    void sidebarDragAndFold();
    void railItems();
    void popover_data();
    void popover();
    void selectorFit_data();
    void selectorFit();
    void popoverClosesBeforeItsActions();
    void column_data();
    void column();
    void categoryAfterTheCardWasCleared();
    void cardTargetsOpenThroughTheWindow_data();
    void cardTargetsOpenThroughTheWindow();
};

} // namespace corvana::test
