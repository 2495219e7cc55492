/*
 * Declares two Qt Test classes for the agent's local tools, each owning a SyncFixture and pairing
 * _data slots with the tests that read their rows.
 */
#pragma once

#include "tests/data/sync/sync_fixture.h"

#include <QObject>

#include <memory>

namespace corvana::test {



class ToolExecutorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dispatch_data();
    void dispatch();
    void aliasTable();
    void skillMissesAndUndoList();
    void wrongTypedArgumentFails_data();
    void wrongTypedArgumentFails();
    void staleScopeReadsNothing();
    void searchContacts();

private:
    // Built in init() and dropped in cleanup(), so no row sees data another one stored.
    std::unique_ptr<SyncFixture> m_fx;
};

// Being a class of its own, it has its own init() and cleanup(), which Qt Test runs around these
// slots alone.
class ReadToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void toIntArg_data();
    void toIntArg();
    void actionDueText_data();
    void actionDueText();
    void findLocalClient_data();
    void findLocalClient();
    void searchClients_data();
    void searchClients();
    void industryFilterReachesOlderClients();
    void listAndDetail();
    void summaryAndProjects_data();
    void summaryAndProjects();
    void countsAndFunnel();
    void salesStats();
    void followupLists();
    void reminders_data();
    void reminders();
    void todayActions();
    void pendingContractsAndBrief();
    void fixedTexts_data();
    void fixedTexts();

private:
    std::unique_ptr<SyncFixture> m_fx;
};

} // namespace corvana::test
