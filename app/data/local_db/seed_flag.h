#pragma once

#include <QString>

namespace corvana {

// Whether a space's first-start import finished. The import writes it; the
// on-device agent reads it to tell "no clients yet" from "nothing imported".

// "local_seed_done_" + the tenant's database key ("default" without a tenant).
[[nodiscard]] QString seedDoneKey(const QString &tenantKey);
[[nodiscard]] QString seedDoneKey();
void markSeedDone(const QString &tenantKey);
// The agent's "is the local data ready" check; false when unset.
[[nodiscard]] bool isLocalSeedDone();

} // namespace corvana
