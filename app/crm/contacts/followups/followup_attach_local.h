#pragma once

#include "app/crm/contacts/followups/followup.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvana {

class LocalDatabase;

// A follow-up id that cannot name a folder ("", ".", "..", a "/" or "\").
class InvalidFolderNameError : public std::invalid_argument
{
public:
    explicit InvalidFolderNameError(const QString &value);
    [[nodiscard]] static QString name() { return QStringLiteral("followupId"); }
    [[nodiscard]] static QString message() { return QStringLiteral("不能作为目录名"); }
};

// Attachments of local follow-ups: each file copied into a folder per
// follow-up, all listed in one "index.json", one store per tenant beside its
// database. The decoded index is cached for the process and every read or
// change of it runs on one serial queue, so two saves never lose an entry; a
// read of a decoded index while nothing is queued is answered at once.
// Reads fail (throw) on an I/O error; an index that does not decode is set
// aside as ".corrupt-<ms>" and the store goes on with an empty one.
class FollowupAttachLocal
{
public:
    explicit FollowupAttachLocal(std::shared_ptr<LocalDatabase> db);

    // "followup_attachments" beside the tenant's database file.
    [[nodiscard]] static QString followupAttachmentsDir(const QString &tenantKey);
    [[nodiscard]] static QString followupAttachmentFolder(const QString &root, const QString &followupId);
    [[nodiscard]] QString rootDir() const { return m_root; }
    [[nodiscard]] QString indexPath() const;

    QCoro::Task<std::vector<FollowupAttachment>> attachmentsOf(QString followupId);
    // Only ids that have an array in the index; no ids, no read.
    QCoro::Task<std::map<QString, std::vector<FollowupAttachment>>> attachmentsOfMany(QStringList followupIds);
    // None after the error is logged ("本地附件保存失败").
    QCoro::Task<std::optional<FollowupAttachment>> saveFile(QString followupId, QString filePath);
    // A failing index write reaches the caller; a failing file delete is only logged.
    QCoro::Task<bool> removeAttachment(QString followupId, QString attachmentId);
    // Index keys (and their folders) of follow-ups this tenant's database no
    // longer has; never fails (0 and a debug line).
    QCoro::Task<int> cleanupOrphans();

    // Tests and the benchmark: forget the decoded indexes.
    static void dropCache();

private:
    std::shared_ptr<LocalDatabase> m_db;
    QString m_root;
};

} // namespace corvana
