/*
 * Declares the Qt Test classes for date parsing, preferences, data mode, telemetry, secure storage
 * and small helpers. Qt Test runs the private slots in the order they are declared and feeds a
 * slot from the one with the same name plus _data. Where a class has init() and cleanup(), they
 * run around each test function, so no test there starts on another's leftovers.
 */
#pragma once

#include <QObject>

class DateTimeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void writers();
};

class PreferencesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedReadsRefuseOtherTypes();
    void survivesReopenAndKeepsCorruptFileAside();
    void fileAndFolderAreOwnerOnly();
};

class DataModeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void predicates_data();
    void predicates();
    void holdersShareUntilReset();
};

class TelemetryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void disabledQueuesNothing();
    void keepsFiftyNewest();
    void sendTriggers();
    void failedSendKeepsQueue();
    void corruptQueueStartsFresh();
    void recordsQueuedDuringSendSurvive();
};

class SecureStorageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void mirrorAnswersRightAfterWrite();
    void backoffLastsThreeHundredSeconds();
    void fallbackWrittenDuringBackoffWins();
    void deleteDuringBackoffClearsBothStores();
    void backoffReadsMirrorThenFallback();
};

class HelpersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void htmlResponse();
    void commandProbe();
};
