/*
 * Turns failures caught in sync code into one text and fixes the sequence of entity types for a
 * pull. The exception class builds its full text once, and the converter hands that text back.
 */
#include "app/data/sync/sync_types.h"

#include "app/core/api_errors.h"
#include "app/core/http/http_types.h"
#include "app/data/local_db/local_row.h"

namespace corvana {

const QStringList &syncPullOrder()
{
    static const QStringList order{sync_entity::client,      sync_entity::contact,     sync_entity::project,
                                   sync_entity::followup,    sync_entity::contract,    sync_entity::pendingItem,
                                   sync_entity::importBatch, sync_entity::salesAction};
    return order;
}

// m_what is built from toString(), which reads m_message, so m_message must stay declared first.
// Keeping the bytes in a member lets what() return a pointer that lives as long as the exception.
SyncException::SyncException(QString message, std::optional<int> status)
    : m_message(std::move(message))
    , m_status(status)
    , m_what(toString().toStdString())
{
}

QString syncErrorText(std::exception_ptr error)
{
    // The run's failure reason: the user clears the disk, the retry resumes.
    if (isDiskFullError(error))
        return kDiskFullMessage;
    try {
        std::rethrow_exception(error);
    } catch (const SyncException &e) {
        return e.toString();
    } catch (const HttpError &e) {
        return e.toString();
    } catch (const InvalidDataException &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace corvana
