#pragma once

#include "app/crm/clients/record/client.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/progress_dialog.h"
#include "app/ui_kit/styled_label.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace corvana {

class ClientRepository;

// Runs after a delete that succeeded, before the result is shown.
using AfterDeleteStep = std::function<QCoro::Task<>()>;

// The modal dialog of a running batch: "正在删除 n / N 家..." and a busy ring.
class BatchDeleteProgress : public ProgressDialog
{
public:
    BatchDeleteProgress(QWidget *context, int total);

    void setProcessed(int processed);
    [[nodiscard]] int processed() const { return m_processed; }
    [[nodiscard]] int total() const { return m_total; }

    // Tests: the progress of the running batch, until it is released.
    [[nodiscard]] static BatchDeleteProgress *current();

private:
    [[nodiscard]] QString countText() const;

    int m_total;
    int m_processed = 0;
};

// Deleting clients from the client list: one from its row, or the selection.
// The operations hold no state; their failures are logged with the tag
// `DeleteHelper`. The context is the page; once it is gone nothing is shown.
namespace DeleteHelper {

QCoro::Task<bool> deleteOne(QPointer<QWidget> context, std::shared_ptr<ClientRepository> repository, Client client,
                            AfterDeleteStep afterDelete);
QCoro::Task<bool> confirmDelete(QPointer<QWidget> context, Client client);
// Never raises: a failure is logged ("删除公司异常") and answers false.
QCoro::Task<bool> tryDelete(std::shared_ptr<ClientRepository> repository, QString clientId);
QCoro::Task<> deleteBatch(QPointer<QWidget> context, std::shared_ptr<ClientRepository> repository, QStringList ids,
                          int notOnPage, AfterDeleteStep afterDelete);
QCoro::Task<bool> confirmBatch(QPointer<QWidget> context, int count, int notOnPage);
// One toast for the outcome; `error` null when there was none.
void reportResult(QWidget *context, int done, int total, std::exception_ptr error = nullptr);

// The confirmation texts, as the dialogs show them.
[[nodiscard]] QString confirmDeleteText(const QString &clientName, bool local);
[[nodiscard]] QString confirmBatchText(int count, int notOnPage);
[[nodiscard]] QString confirmBatchNote(bool local);

} // namespace DeleteHelper

} // namespace corvana
