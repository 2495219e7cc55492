/*
 * Declares a Qt Test class: the test runner calls its private slots by itself, and a slot ending
 * in _data fills the rows for the slot of the same name without that ending. Qt Test runs init
 * before and cleanup after each test function, once per row where there are rows.
 */
#pragma once

#include "tests/support/fake_backend.h"

#include <QObject>
#include <QStringList>

#include <memory>

// Calls of the three clients against providers on the loopback fake.
class LlmCallTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void lineReaderEndsLinesAtCrLfAndCrlf_data();
    void lineReaderEndsLinesAtCrLfAndCrlf();
    void lineReaderRejectsInvalidUtf8_data();
    void lineReaderRejectsInvalidUtf8();
    void streamReadsIntoResult_data();
    void streamReadsIntoResult();
    void streamedPiecesReachCallbacksInOrder();
    void textAfterDoneIsNotRead();
    void nonJsonPayloadFailsWithoutDiagLine();
    void cutStreamDeliversPiecesThen503();
    void silentStreamTimesOutAs408();
    void streamsWithoutCallbackOnStreamPath();
    void wholeAnswerParses_data();
    void wholeAnswerParses();

    void bodyKeysInOrder_data();
    void bodyKeysInOrder();
    void baseUrlAndPath_data();
    void baseUrlAndPath();
    void noSessionHeaderReachesProvider();
    void cancelledCallStopsSocket();

    void emptyKeySendsNothing_data();
    void emptyKeySendsNothing();
    void refusalThrowsWithStatus_data();
    void refusalThrowsWithStatus();
    void refusalEchoingKeyIsMasked();
    void wholeBodyClientsPassSocketFailureOn();
    void noSinkNoLineSameException();

private:
    // A member, not a local, so that init, the test and cleanup can reach the same backend.
    std::unique_ptr<corvana::test::FakeBackend> m_backend;
    QStringList m_lines;
};
