/*
 * Declares the environment, the JSON comparison and the Qt Test classes of the connector tests. Qt
 * Test runs the private slots: init() before and cleanup() after every test function and data row,
 * and a slot ending in _data beforehand, to fill the table its namesake runs over. A new test
 * therefore has to be declared here as a private slot. State for one test is held in unique_ptr
 * members, which init() can build anew and cleanup() can drop. MCP_COMPARE_JSON evaluates each
 * argument once and, like QVERIFY2, returns from the calling function on failure, so it fits
 * functions that return void.
 */
#pragma once

#include "tests/support/fake_keychain.h"
#include "tests/support/fake_mcp_server.h"
#include "tests/support/test_env.h"

#include "app/core/json.h"

#include <QObject>
#include <QTest>

#include <memory>

// QCOMPARE cannot print JSON values: compare them and show both on failure.
#define MCP_COMPARE_JSON(actual, expected)                                                                 \
    do {                                                                                                   \
        const corvana::Json mcpActual_ = (actual);                                                         \
        const corvana::Json mcpExpected_ = (expected);                                                     \
        QVERIFY2(mcpActual_ == mcpExpected_,                                                               \
                 qPrintable(corvana::json::dump(mcpActual_) + QStringLiteral(" != ")                       \
                            + corvana::json::dump(mcpExpected_)));                                         \
    } while (false)

namespace corvana::test {


// A private HOME and preferences file, the fake keychain behind TokenStore.
struct McpTestEnv
{
    // Replaces the process-wide token store, so two of these must not overlap: the destructor of
    // one would take the fake keychain away from the other.
    McpTestEnv();
    ~McpTestEnv();
    // Declared first and so destroyed last, after the keychain pointer below is released.
    std::unique_ptr<TestEnv> env;
    // The same object that the token store is given, so a test can set failReads and failWrites or
    // look into items while the store is using it.
    std::shared_ptr<FakeKeychain> keychain;
    [[nodiscard]] QString preferencesText() const;
};

// Every test here runs on a new McpTestEnv; those that call the cloud functions also start a
// FakeBackend of their own.
class McpStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cipherRoundTripAndMalformed();
    void noncesNeverRepeat();
    // The column names given here must match the QFETCH names in the test, and the stream order of
    // each row must match the columns.
    void recordDefaultsAndWrongTypes_data();
    void recordDefaultsAndWrongTypes();
    void secretPlacement_data();
    void secretPlacement();
    void keychainDownKeepsOnlyTheFallbackCopy();
    void oldEncipheredListReadsAndMovesAtNextWrite();
    void removeDeletesTheKeychainItem();
    void badElementIsSkippedAndWrittenBackInPlace();
    void textThatIsNoListIsBackedUpBeforeASave();
    void upsertKeepsPlaceAndWritesRunInTurn();
    // Points the preferences singleton at an unusable path for a while and must put it back before
    // cleanup() drops the environment.
    void refusedSaveKeepsTheListInUse();
    void createSendsNoEmptyHeaders();
    void writeFailures_data();
    void writeFailures();
    void idStaysOneSegmentAndListShapes();

private:
    // Null between tests: cleanup() resets it, which also puts the in-memory token store back.
    std::unique_ptr<McpTestEnv> m_env;
};

class McpClientTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void httpWithoutHandshakeStillLists();
    void httpSessionAndProtocolHeaders();
    void httpForgottenSessionShakesHandsAgain();
    void httpEventStreamAnswerLeftOpen();
    void httpDoneOnlyBodyIsFormatError();
    void errorAnswerFailsOnlyItsRequest();
    void failedStartIsTheCallsOutcome();
    void idAsTextTimesOut();
    void sseEndpoint_data();
    void sseEndpoint();
    void sseClosedStreamReconnects();
    void killedChildFailsWaitersAndRespawns();
    void logLinesAndOverlongLinesIgnored();
    void closeFailsWaitersAndEndsTheChild();
    void authHeaders_data();
    void authHeaders();
    void contentAndClipping();

private:
    std::unique_ptr<McpTestEnv> m_env;
    // Declared after m_env, so it would be destroyed before it if both were still set.
    std::unique_ptr<FakeMcpServer> m_server;
};

class McpLaunchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pathListAndVersions();
    void newestNodeFolder();
    void extraFoldersWithoutHome();
    void environmentPathReplacesTheSearch();
    void missingCommandTexts_data();
    void missingCommandTexts();
    void childEnvironmentHasNoProgramSettings();
    void stdioCommandCheckMarksMissingIds();

private:
    std::unique_ptr<McpTestEnv> m_env;
};

// Covers function names, the tool object, the fingerprint and a full build. The registry it uses
// is a process-wide singleton, so state left there would reach the next test.
class McpToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void functionNames_data();
    void functionNames();
    void functionToolObject();
    void fingerprint_data();
    void fingerprint();
    // Starts a child process and gives each build() up to 15 seconds, so the limits it sets on the
    // registry have to stay below that.
    void buildLeavesOutOnlyTheFailingConnector();

private:
    std::unique_ptr<McpTestEnv> m_env;
    // Has to outlive the registry's sessions, which cleanup() closes before it drops the server.
    std::unique_ptr<FakeMcpServer> m_server;
};

// The market catalogue, the builders and the row rules of the plugins page.
class McpMarketTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void catalogueFilter_data();
    void catalogueFilter();
    void runtimeOfCommand_data();
    void runtimeOfCommand();
    void gridColumns_data();
    void gridColumns();
    void builders();
    void presetsArePinnedAndAbsolute();
    void cardRows_data();
    void cardRows();
    void apiKeyMissing_data();
    void apiKeyMissing();
    void statusPill_data();
    void statusPill();
    void searchAndFailureTexts();

private:
    std::unique_ptr<McpTestEnv> m_env;
};

// A forward declaration is enough for the unique_ptr members below, but code that creates or
// destroys those test objects needs the full type, because unique_ptr deletes the fixture there.
struct McpPageFixture;

// The plugins page against the fake backend, the fake keychain and the local store.
class McpPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void burstOfSilentRefreshesCostsOneLoad();
    void silentFailureKeepsRowsNormalShowsRetry();
    void signedOutIsLocalModeInAnySpace();
    void olderAnswerIsDropped();
    void rowsStayDuringReload();
    void stackVisibility();
    void comingBackIntoViewReloadsOnce();
    void rightsOfMemberAndOwner();
    void openEnterpriseConsole();
    void marketInCloudAndLocalMode();
    void runtimeConfirmationGuardsInstall();
    void keyPromptInstall();
    void reinstallOfRenamedPreset();
    void cloudInstallRefusalsAndFailure();
    void failedLocalWriteIsNoSuccess();
    void webSearchKey();
    void keySavedDuringALoadHolds();
    void sectionAndRoute();
    void localCardsShowToolsOrFailure_data();
    void localCardsShowToolsOrFailure();
    void pictures_data();
    void pictures();

private:
    std::unique_ptr<McpPageFixture> m_fixture;
};

// The pasted configuration: parser, checks, edit text, merge and the cloud update plan.
class McpConfigTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // This class declares no init(), cleanup() or fixture member, so a test added here does not
    // get the private environment by itself.
    void parse_data();
    void parse();
    void urlProblems_data();
    void urlProblems();
    void editTextKeepsSecretsMasked();
    void inPlacePlan_data();
    void inPlacePlan();
};

// The installed connectors' actions, the editor, the cloud update and the OAuth sign-in.
class McpActionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void details_data();
    void details();
    void toggle();
    void deleteConnector();
    void cloudKeyThenHealthCheck();
    void localKey_data();
    void localKey();
    void refusedLocalWrites_data();
    void refusedLocalWrites();
    void manualInstall();
    void localEdit();
    void localMultiServerEditWritesWholeOrNothing();
    void cloudUpdate_data();
    void cloudUpdate();
    void failedCreateRestoresTheOldConnector();
    void oauthStart();
    void deepLink();
    void duplicateDeepLink_data();
    void duplicateDeepLink();
    void resultPage();
    void redirectAddress();
    void pictures_data();
    void pictures();

private:
    std::unique_ptr<McpPageFixture> m_fixture;
};

} // namespace corvana::test
