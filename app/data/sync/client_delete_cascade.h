#pragma once

#include "app/core/date_time.h"
#include "app/data/sync/local_first_write.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace corvana {

class LocalDatabase;
class LocalDbSession;

enum class CascadeOrigin { local, pulled };

struct ClientCascadeResult
{
    bool deleted = false;              // the client row was there and is gone
    std::vector<OutboxChange> changes; // what a local delete owes the backend; none when pulled
    QStringList screenshotFiles;       // files of the deleted screenshot rows, to check after commit
    QStringList screenshotIds;
    // Every row the cascade removed, as (entity type, id), the client's last;
    // and the sales actions it moved off the client. Both origins.
    std::vector<std::pair<QString, QString>> removed;
    QStringList detachedActions;
};

// Deletes a client and what hangs off it inside the caller's job: contacts
// (detached first), its follow-ups with their screenshots and the pending
// items on those, contracts, deals (detached first); sales actions and
// schedule events keep a name snapshot and lose the client. A pulled delete
// owes the backend nothing, and also drops the pending items matched to the
// deleted contacts. `now` is the change time of every entry but the
// sales-action updates, which take their own.
[[nodiscard]] ClientCascadeResult deleteClientCascade(LocalDbSession &s, const QString &clientId, const DateTime &now,
                                                      CascadeOrigin origin);

// Of the files, removes those no remaining screenshot row points at (rows
// share files by hash); answers the removed paths.
QStringList removeUnreferencedScreenshotFiles(LocalDbSession &s, const QStringList &files);

} // namespace corvana
