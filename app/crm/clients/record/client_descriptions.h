#pragma once

#include "app/crm/clients/record/client.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace corvana {

class LocalCells;
class LocalQuery;

// The "tags_json" column's list; none for anything but a JSON list of texts.
[[nodiscard]] QStringList tagsFromJson(const QString &tagsJson);

// The first `limit` local clients in the list's default order, reading only
// what describes them (id, name, industry, city, main business, level, tags,
// notes): a whole-space read that leaves the other columns unread. The read
// gives cells and the clients are made from them apart, so that the database
// thread only copies bytes.
[[nodiscard]] LocalQuery clientDescriptionsQuery(qint64 limit);
[[nodiscard]] const std::vector<int> &clientDescriptionColumns();
// Row `row` of such a read with those fields filled; column 0 is the id.
[[nodiscard]] Client clientDescriptionAt(const LocalCells &cells, qsizetype row);

} // namespace corvana
