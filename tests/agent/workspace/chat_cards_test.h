#pragma once

#include <QObject>

namespace corvana::test {

// The chat cards: the card map's readings, the three dispatchers, the plan
// confirm card and its bar states, the confirm lines, the draft cards and the
// clarify card, each over recorded actions; end to end on the workspace page.
class ChatCardsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void bubbleDispatch_data();
    void bubbleDispatch();
    void outputDispatch();
    void planCardBanner_data();
    void planCardBanner();
    void planCardRows_data();
    void planCardRows();
    void planCardChangePreview_data();
    void planCardChangePreview();
    void planCardPreviewLaidOutAsTheLabel_data();
    void planCardPreviewLaidOutAsTheLabel();
    void planCardEdits();
    void planCardNewArguments();
    void planCardStates();
    void fastConfirmationClearsBusy();
    void barStates();
    void lineTexts_data();
    void lineTexts();
    void drafts();
    void clarifyOptions();
    void clarifyFlow();
    void clarifyWhileBusy();
    void clarifyCap_data();
    void clarifyCap();
    void pictures_data();
    void pictures();
    void clarifyBoxScaling_data();
    void clarifyBoxScaling();
    void onDeviceProposalEndToEnd();
    void cloudCancelEndToEnd();
};

} // namespace corvana::test
