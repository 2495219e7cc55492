#pragma once

#include <QObject>

namespace corvana::test {

// The engine's tool definitions, the partner filter and the cached run configuration.
class RunConfigTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void assetToolsHaveExecutors();
    void partnerFilter_data();
    void partnerFilter();
    void unavailableIdsLoggedOnce();
    void skillTools();
    void configOffersWebAndSkillTools();
    void configCached();
    void rebuildAfterSave_data();
    void rebuildAfterSave();
    void buildFailures();
    void brokenAsset_data();
    void brokenAsset();
    void callerReadsTheTurn();
};

} // namespace corvana::test
