#pragma once

#include <QObject>

namespace corvana::test {

// One model step of a run: the request it sends, the image and tool-call
// checks, the result digests, the model caller against a fake provider and
// the run-event adapter.
class StepRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void replaysStepsAfterTheState();
    void replayBuiltOncePerRun();
    void stepsShareOneToolList();
    void requestVariants_data();
    void requestVariants();
    void toolChoice_data();
    void toolChoice();
    void intentToolSet_data();
    void intentToolSet();
    void replayIsBounded();
    void stepRequestReachesTheProvider();

    void historyLines_data();
    void historyLines();
    void imagePayload_data();
    void imagePayload();
    void attachImages();
    void imagesOnEveryCall_data();
    void imagesOnEveryCall();
    void toolCallValidation_data();
    void toolCallValidation();
    void digests_data();
    void digests();
    void observations_data();
    void observations();

    void streamsAndHandsOverTheFinalText();
    void criticCallerFiresNoHook();
    void providerRefusalKeepsItsStatus();
    void timeLimitCancelsTheCall();
    void switchedConversationSendsNothing();
    void switchMidStreamClosesTheSocket();
    void runEventAdapter_data();
    void runEventAdapter();
};

} // namespace corvana::test
