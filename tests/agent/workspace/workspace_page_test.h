#pragma once

#include <QObject>

namespace corvana::test {

// The agent section's stand-in page and its conversation.
class WorkspacePageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paletteSwitchRestylesThePage();
    void sendOffWhileTurnRuns();
    void loadErrorOffersRetry();
    void pictures();
    void archivedRetryAndKeptHistoryPictures();
};

} // namespace corvana::test
