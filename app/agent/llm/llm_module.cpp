#include "app/agent/llm/llm_module.h"

#include "app/agent/llm/clients/llm_diag.h"
#include "app/agent/llm/local_vector_store.h"
#include "app/agent/llm/rag/local_rag_indexer.h"
#include "app/agent/llm/shared_vector_store.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/local_client_repo.h"
#include "app/crm/first_start/first_start_import.h"
#include "app/data/local_db/local_database.h"
#include "app/shell_api/shell_registry.h"

namespace corvana {

namespace {

QCoro::Task<> removeDocuments(std::shared_ptr<LocalDatabase> db, QStringList ids, QStringList screenshotIds)
{
    // The agent's open store forgets them too; removing needs no model.
    std::shared_ptr<LocalVectorStore> store = openedSharedVectorStore();
    if (!store || store->database() != db)
        store = LocalVectorStore::create(nullptr, db);
    for (const QString &id : ids) {
        auto removing = store->remove(id);
        co_await removing;
    }
    for (const QString &screenshotId : screenshotIds) {
        auto removing = store->removeWithPrefix(QStringLiteral("screenshot_") + screenshotId + QStringLiteral("_chunk"));
        co_await removing;
    }
}

// A fresh indexer per run: it holds the embedder only while it runs.
QCoro::Task<> rebuildIndex(std::shared_ptr<LocalDatabase> db)
{
    if (db != LocalDatabase::current())
        co_return;
    auto creating = LocalRagIndexer::create();
    const std::shared_ptr<LocalRagIndexer> indexer = co_await creating;
    auto running = indexer->run();
    co_await running;
}

} // namespace

void registerAgentLlmInto(ShellRegistry &registry)
{
    // One line per failed model call, at error level so it travels with feedback.
    setLlmDiagSink([](const QString &line) { Logger::error(line, QStringLiteral("LlmDiag")); });

    registry.setSlot<AreaSlot::recordVectorRemoval>(removeDocuments);
    registry.setSlot<AreaSlot::ragIndexRebuild>(rebuildIndex);
}

} // namespace corvana
