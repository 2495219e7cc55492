#pragma once

#include <QObject>

class LoggerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lineFormat_data();
    void lineFormat();
    void timestampWithoutMicroseconds();
    void ringKeepsNewest500AndReplays();
    void emptyRingWritesNoReplayLine();
    void batchOf64FlushesAtOnceAndKeepsLinesDuringWrite();
    void fewLinesWaitForTheTimer();
    void rotatesAtExactlyTenMiB();
    void purgesFilesOlderThanSevenDays();
    void testModeKeepsLinesInTheRing();
    void namesAreCutForTheLog_data();
    void namesAreCutForTheLog();
    void masksHomePath_data();
    void masksHomePath();
    void errorReachesCrashHookAfterTheLine();
    void flushNowWritesWhatWaitsAndKeepsFilesPrivate();
};
