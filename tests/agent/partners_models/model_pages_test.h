#pragma once

#include <QObject>

// The model settings page, the model editor, the capability bindings tab and
// the per-ability section, on the fake backend and a provider on loopback.
class ModelPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grouping();
    void pageCardsAndServerTest();
    void pageSwitchAndDelete();
    void pageClosedMidDeleteStillForgetsTheKey();
    void pageOfflineAndOlderLoad();

    void editorChooserAndVendorNotice();
    void editorGuessAndUnsavedCheck();
    void editorModelList();
    void editorClosedMidSaveWaitsForTheSave();
    void editorFitsTheDefaultWindow();

    void bindingsOnline();
    void bindingsOffline();
    void advancedRows_data();
    void advancedRows();
    void advancedLoadFailure();

    void pictures();
};
