/*
 * Declares the Qt Test cases for the agent router as private slots, which QTest runs in the order
 * they stand here; a slot ending in _data fills the table that the slot of the same name without
 * that suffix then runs through row by row.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class AgentRouterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void notLocalModeReadsNothing();
    void dataReadyCheck();
    void partnerLoaderFailureRunsWithoutConfig();
    void secondaryBeatsImagesAndVisionSkipsFastPaths();
    void quickRouteAllowedOrDroppedByPartner();
    void fastPathUnsupportedPerStep_data();
    void fastPathUnsupportedPerStep();
    void semanticRouteConfidence_data();
    void semanticRouteConfidence();
    void planPreviewNeedsTenCharacters();
    void engineFailures();
    void replyMapping_data();
    void replyMapping();
    void afterTurnStepsSkipStaleAndDefault();
    void perTurnStateClearedAfterThrow();
    void tenantSwitchRebuildsEngine();
    void firstTurnHasStopProbe();
    void telemetryPerPath();
    void partnerToolPolicy();
    void turnToolsReadItsOwnSpace();
};

} // namespace corvana::test
