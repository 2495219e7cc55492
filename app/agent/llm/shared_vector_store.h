#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvana {

class LocalVectorStore;

// The agent's one store of the current space, opened and loaded at its first
// use. It belongs to the space it was opened in: a space switch or a logout
// drops it, and the next call opens the new space's store, so one space's
// records never reach another's prompts. None when the space changed while it
// was opening.
QCoro::Task<std::shared_ptr<LocalVectorStore>> sharedVectorStore();
// The store while it is open for the current space, without opening it.
[[nodiscard]] std::shared_ptr<LocalVectorStore> openedSharedVectorStore();
// The next call loads the table again (after an index run changed it).
void dropSharedVectorStore();

} // namespace corvana
