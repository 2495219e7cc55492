#pragma once

#include <QObject>

class PreferencesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedReadsRefuseOtherTypes();
    void survivesReopenAndKeepsCorruptFileAside();
    void changedValuesAreWrittenAnew();
    void fileAndFolderAreOwnerOnly();
};
