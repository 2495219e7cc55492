#pragma once

#include <QObject>

namespace corvana::test {

// The composer: sending, keys, the limit, the slash list, drafts and states.
class ComposerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendSteps_data();
    void sendSteps();
    void afterSend();
    void clearAndRestoreAfterSend();
    void keys_data();
    void keys();
    void inputMethodEnter();
    void slashEnterPicksFirst();
    void limitAndCounter();
    void slashMenu();
    void reloads();
    void cloudCacheRefresh();
    void drafts();
    void pickFlow();
    void states();
    void throughThePage();
    void pictures();
};

} // namespace corvana::test
