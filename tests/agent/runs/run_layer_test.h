/*
 * Declares the Qt Test slots for the run layer; each _data slot fills the rows of the test it is
 * named after.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class RunLayerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void runnerAnswers_data();
    void runnerAnswers();
    void unsupportedQuickCommandRetries();
    void planningTurnRunsOnce_data();
    void planningTurnRunsOnce();
    void traceUploads_data();
    void traceUploads();
    void buildFailureTexts_data();
    void buildFailureTexts();
    void imagesOnTheGateway_data();
    void imagesOnTheGateway();
};

} // namespace corvana::test
