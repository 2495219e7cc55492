#pragma once

#include "tests/support/test_env.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>


class EmbeddingServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void candidatesBesideTheProgramThenTheWorkingFolder_data();
    void candidatesBesideTheProgramThenTheWorkingFolder();
    void incompleteInstallFallsThroughToDist_data();
    void incompleteInstallFallsThroughToDist();
    void firstCompleteCandidateFailingMeansBigram();
    void wrongWidthIsDisposedAndFallsBack();
    void queryAndPassageDifferForTheEngine();
    void failedInferenceLeavesTheEngineUsable();
    void callersShareOneContextDestroyedOnce();
    void bigramEmbedder();

private:
    std::unique_ptr<corvana::test::TestEnv> m_env;
    QString m_oldWorkingFolder;
};
