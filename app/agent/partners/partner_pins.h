#pragma once

#include <QSet>
#include <QString>

namespace corvana {

// Device-local pins, never sent to the server. Neither call fails towards its
// caller: an unreadable store is an empty set, an unwritable one keeps the
// pins of this run in memory only.
[[nodiscard]] QSet<QString> loadPinnedPartners();
void savePinnedPartners(const QSet<QString> &ids);

inline constexpr auto partnerPinsKey = "agent_partner_pins_v1";

} // namespace corvana
