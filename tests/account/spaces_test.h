/*
 * Declares the space tests as private slots, which Qt Test runs one by one in the order written
 * here.
 */
#pragma once

#include <QObject>

class SpacesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsSpaceList();
    void labels();
    void refusedSwitchChangesNothing();
    void acceptedSwitchStoresTheNewSpace();
    void selectorModes();
    void selectorRetriesOnceThenShowsError();
    void selectorGroupsAndEmptyView();
    void switchFromShellRebuildsForTheNewSpace();
    void selectorSnapshots();
};
