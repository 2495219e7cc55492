/*
 * Declares a QtTest class whose private slots are its test cases, plus a small QObject that has
 * just a change signal. QtTest runs cleanup() after each case and calls a slot with a _data twin
 * once for each row the twin adds.
 */
#pragma once

#include <QObject>

namespace corvana::test {

// Stands in for the workspace model: a change signal beside a counter.
class RefreshNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class ActionCentreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void dueCountdown_data();
    void dueCountdown();
    void cards();
    void watchCards_data();
    void watchCards();
    void watchAnswers();
    void reloadTriggers();
    void syncPullReloadsQuietly();
    void listStates();
    void localFlows();
    void cloudFlows();
    void battlePack();
    void scoreWeightRules_data();
    void scoreWeightRules();
    void scoreWeightsDialog();
    void teamTexts();
    void teamDialog();
    void aConfirmSurvivesAnOlderReload();
    void oneBadActionIsSkipped();
    void rowHeightsFitTheCards();
    void screens();
};

} // namespace corvana::test
