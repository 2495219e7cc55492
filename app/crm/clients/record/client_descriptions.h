#pragma once

#include "app/crm/clients/record/client.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvana {

class LocalDbSession;

// The "tags_json" column's list; none for anything but a JSON list of texts.
[[nodiscard]] QStringList tagsFromJson(const QString &tagsJson);

// The first `limit` local clients in the list's default order with only what
// describes them filled (id, name, industry, city, main business, level,
// tags, notes): a whole-space read that leaves the other columns unread.
[[nodiscard]] std::vector<Client> listClientDescriptionsIn(LocalDbSession &s, qint64 limit);

} // namespace corvana
