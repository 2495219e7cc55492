/*
 * Holds one store for the process, tagged with the tenant generation it was opened under, and
 * hands it out only while that generation is current. Opening suspends, so the generation is
 * compared both before and after it.
 */
#include "app/agent/llm/shared_vector_store.h"

#include "app/agent/llm/local_vector_store.h"
#include "app/core/feature_flags.h"
#include "app/data/local_db/tenant_scope.h"

namespace corvana {

namespace {

struct SharedStore
{
    VectorStoreOwner owner;
    quint64 generation = 0;
    bool registered = false;
};

SharedStore &shared()
{
    static SharedStore store;
    if (!store.registered) {
        // Set before the hook is added: the hook calls shared() itself and must not register
        // another.
        store.registered = true;
        // Emptied with the repositories at every space switch and logout.
        RepositoryRegistry::add([] { shared().owner.vectorStore.reset(); });
    }
    return store;
}

} // namespace

QCoro::Task<std::shared_ptr<LocalVectorStore>> sharedVectorStore()
{
    SharedStore &state = shared();
    const quint64 generation = TenantScope::generation();
    if (state.generation != generation) {
        state.owner.vectorStore.reset();
        state.generation = generation;
    }
    auto opening = LocalVectorStore::open(state.owner);
    auto store = co_await opening;
    // Only the store this call opened is dropped; one that has replaced it in the owner stays.
    if (TenantScope::generation() != generation) {
        // Opened over the space that was current when it began.
        if (state.owner.vectorStore == store)
            state.owner.vectorStore.reset();
        co_return std::shared_ptr<LocalVectorStore>();
    }
    co_return store;
}

std::shared_ptr<LocalVectorStore> openedSharedVectorStore()
{
    SharedStore &state = shared();
    // A store from an earlier generation is not returned, even if still held.
    if (state.generation != TenantScope::generation())
        return nullptr;
    return state.owner.vectorStore;
}

void dropSharedVectorStore()
{
    shared().owner.vectorStore.reset();
}

} // namespace corvana
