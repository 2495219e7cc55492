/*
 * Declares the JSON test slots; each _data slot fills the table for its namesake without the
 * suffix.
 */
#pragma once

#include <QObject>

class JsonReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAndRefuses_data();
    void readsAndRefuses();
    void errorCarriesKeyPath();
    void restHelpers_data();
    void restHelpers();
    void storedListItems_data();
    void storedListItems();
    void storedListMutations();
};
