#pragma once

#include "app/data/local_db/tenant_scope.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The clients' start step until the first-start import takes it over: gives
// every local client a default deal, then drops attachment folders of
// follow-ups that are gone. Checks the scope before each write and stops when
// it went stale; answers the number of clients repaired (none when it stopped).
QCoro::Task<std::optional<qint64>> runClientsStartStep(std::optional<TenantScope> scope);

} // namespace corvana
