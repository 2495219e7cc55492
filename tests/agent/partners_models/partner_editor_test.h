/*
 * Declares the Qt Test slots for the partner editor widgets. Qt Test runs private slots in the
 * order of declaration, and a slot ending in _data fills the table for the slot of the same name
 * without that ending, so the two names must change together.
 */
#pragma once

#include <QObject>

// The partner configuration form, the create panel, the edit dialog, the
// prompt optimiser and the avatar picker.
class PartnerEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formSelectionModes();
    void formGroupHeaderAndSelectAll();
    void formTextRules_data();
    void formTextRules();

    void createTemplates_data();
    void createTemplates();
    void createSameTemplateKeepsEdits();
    void createAnswers_data();
    void createAnswers();
    void createCannotCloseWhileRunning();
    void createUploadedAvatarThenPreset();

    void editLoadFailureAndRetry();
    void editSaves_data();
    void editSaves();
    void editUploadedAvatarSelected();
    void editSaveErrors_data();
    void editSaveErrors();

    void optimiser_data();
    void optimiser();
    void optimiserEmptyAndClosedHost();

    void avatarUpload_data();
    void avatarUpload();
    void avatarPresetHidesPreview();

    void pictures();
};
