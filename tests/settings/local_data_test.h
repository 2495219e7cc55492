/*
 * Declares a Qt Test class whose private slots Qt Test runs in declaration order, with a _data
 * slot supplying the rows for the slot it is named after.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class LocalDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storageSizes_data();
    void storageSizes();
    void walksWithoutFollowingLinks();
    void cleansOnlyOldTopLevelLogs();
    void diskEncryption_data();
    void diskEncryption();
    void cardRowsAndReveal();
    void screenshotsOfEverySpace();
    void cardCountsAndCleansTheLoggersFolder();
    void revealAsksTheFileManagerFirst_data();
    void revealAsksTheFileManagerFirst();
};

} // namespace corvana::test
