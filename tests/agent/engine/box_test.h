/*
 * Declares the Qt Test slots that exercise the local agent box and its page.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class LocalAgentBoxTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sendOffWhileTurnRuns();
    void closedBoxMakesItsTurnStale();
    void shownOnlyInLocalAgentMode();
    void skillSuggestionLine();
};

} // namespace corvana::test
