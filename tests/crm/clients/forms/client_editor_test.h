#pragma once

#include <QObject>

// The values the client forms share: cleared fields, tags, custom-field changes
// and the custom-field select.
class ClientFormValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clearedFields_data();
    void clearedFields();
    void splitTags_data();
    void splitTags();
    void customFieldChanges_data();
    void customFieldChanges();
    void selectEntries_data();
    void selectEntries();
    void selectHandsNoneForUnset();
};

// The client info editor over the fake backend and the local database.
class ClientInfoEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fieldsFollowColumns();
    void tagsAreSplitAndSaved();
    void deletedSelectOptionIsKept();
    void escapeIgnoredWhileSaving();
    void teardownDuringSaveStillWritesValues();
    void failedValueWritesAreCounted();
    void cancelWithoutNetChangeClosesAtOnce();
    void emptyNameAndFailedUpdateKeepDialog();
    void localModeKeepsUnplacedCityAndWritesNoValues();
    void pictures();
};
