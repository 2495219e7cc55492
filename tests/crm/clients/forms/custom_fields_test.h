/*
 * Declares the slots that Qt Test runs in order of declaration for custom fields, from reading
 * definitions to writing values. A slot ending in _data fills the rows for the slot of the same
 * name without that ending. init and cleanup run around a test function once per row, so no state
 * should be expected to carry over between rows.
 */
#pragma once

#include <QObject>

class CustomFieldsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readsFieldOptions_data();
    void readsFieldOptions();
    void absentKeysTakeDefaults();
    void mistypedDefinitionFails_data();
    void mistypedDefinitionFails();
    void optionsFromEntry_data();
    void optionsFromEntry();
    void parsesOptionsForInputs_data();
    void parsesOptionsForInputs();
    void checkboxValueReadAndToggle();
    void loadsDefinitionsInOrder();
    void failedLoadIsAbsent_data();
    void failedLoadIsAbsent();
    void createSendsOptions();
    void createAcceptsAny2xx();
    void createFailuresAreLoggedAndRaised_data();
    void createFailuresAreLoggedAndRaised();
    void updateSendsOptionsOnlyWhenGiven();
    void deleteSucceedsOnAny2xx_data();
    void deleteSucceedsOnAny2xx();
    void failedDeleteIsLoggedAndRaised();
    void setsAndClearsValue();
    void failedValueWriteIsFalse();
    void errorTextPrefersBackendExplanation();
};
