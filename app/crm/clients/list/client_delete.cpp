/*
 * Deletes one client or a batch: it asks first, calls the repository, runs the caller's follow-up
 * step and reports the outcome in a toast. deleteOne and deleteBatch run this whole path, the
 * batch with a progress dialog while removeMany works; tryDelete does the bare delete without
 * dialog or toast. The page can disappear during an await, so the context is a QPointer that is
 * tested again before it is used.
 */
#include "app/crm/clients/list/client_delete.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace corvana {

namespace {

const QString logTag = QStringLiteral("DeleteHelper");

// Keeps two kinds of failure apart: a repository that answers false leaves the error null, while
// one that throws sets it.
struct Attempt
{
    bool deleted = false;
    std::exception_ptr error{};
};

// Takes its parameters by value so that the repository and the id live in the coroutine frame
// through the await. An exception from remove is logged and returned in the result instead of
// thrown.
QCoro::Task<Attempt> attemptDelete(std::shared_ptr<ClientRepository> repository, QString clientId)
{
    Attempt attempt;
    try {
        auto removing = repository->remove(clientId);
        attempt.deleted = co_await removing;
    } catch (...) {
        attempt.error = std::current_exception();
        Logger::warning(QStringLiteral("删除公司异常: ") + describeException(attempt.error), logTag);
    }
    co_return attempt;
}

// An unset step is skipped. The step is held by reference, so the caller must keep it alive until
// this task ends, as both callers do by awaiting it at once.
QCoro::Task<> runStep(const AfterDeleteStep &step)
{
    if (step)
        co_await step();
}

// The first answer wins: a callback that fires after the dialog has finished or been destroyed
// does nothing.
std::function<void()> finisher(QPointer<DialogRoute> route, int code)
{
    return [route, code] {
        if (route && !route->isFinished())
            route->finish(code);
    };
}

} // namespace

// ---------------------------------------------------------------- progress

BatchDeleteProgress::BatchDeleteProgress(QWidget *context, int total)
    : ProgressDialog(context, QStringLiteral("batchDeleteProgress"), QStringLiteral("批量删除"),
                     QStringLiteral("正在删除 0 / %1 家...").arg(total))
    , m_total(total)
{
}

QString BatchDeleteProgress::countText() const
{
    return QStringLiteral("正在删除 %1 / %2 家...").arg(m_processed).arg(m_total);
}

// Takes the running total, not an increment: 3 and then 4 of 10 ends at "4 / 10".
void BatchDeleteProgress::setProcessed(int processed)
{
    m_processed = processed;
    setText(countText());
}

// Null when what shown() returns is not a batch delete dialog.
BatchDeleteProgress *BatchDeleteProgress::current()
{
    return dynamic_cast<BatchDeleteProgress *>(shown());
}

// ---------------------------------------------------------------- helper

namespace DeleteHelper {

QString confirmDeleteText(const QString &name, bool local)
{
    return QStringLiteral("确定要删除客户「") + name
           + (local ? QStringLiteral("」吗？旗下联系人、跟进记录等将一并删除，且不可恢复。")
                    : QStringLiteral("」吗？旗下联系人、跟进记录等将一并移入回收站，保留 30 天。"));
}

// With 12 selected and 5 of them elsewhere, the text gives 12 and adds the 5 in brackets; at 0 the
// brackets are left out.
QString confirmBatchText(int count, int notOnPage)
{
    const QString extra = notOnPage >= 1 ? QStringLiteral("（其中 %1 家不在当前页）").arg(notOnPage) : QString();
    return QStringLiteral("将删除选中的 %1 家客户").arg(count) + extra + QStringLiteral("及其全部联系人和跟进记录。");
}

QString confirmBatchNote(bool local)
{
    return local ? QStringLiteral("删除后不可恢复。") : QStringLiteral("删除后可在客户回收站恢复，30 天后自动清除。");
}

QCoro::Task<bool> confirmDelete(QPointer<QWidget> context, Client client)
{
    if (!context)
        co_return false;
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("删除");
    options.cancelText = QStringLiteral("取消");
    options.destructive = true;
    auto asking = showConfirmDialog(context, confirmDeleteText(client.name, isLocalDataMode()),
                                    QStringLiteral("确认删除"), options);
    co_return co_await asking;
}

// The answer is false both for a refusal and for an exception, which attemptDelete has already
// logged.
QCoro::Task<bool> tryDelete(std::shared_ptr<ClientRepository> repository, QString clientId)
{
    auto attempt = attemptDelete(std::move(repository), std::move(clientId));
    const Attempt result = co_await attempt;
    co_return result.deleted;
}

QCoro::Task<bool> deleteOne(QPointer<QWidget> context, std::shared_ptr<ClientRepository> repository, Client client,
                            AfterDeleteStep afterDelete)
{
    auto confirming = confirmDelete(context, client);
    const bool confirmed = co_await confirming;
    if (!confirmed || !context)
        co_return false;
    auto attempt = attemptDelete(std::move(repository), client.id);
    const Attempt result = co_await attempt;
    // With the page gone, neither the step nor the toast runs, and the answer is false whatever
    // the repository said.
    if (!context)
        co_return false;
    if (result.deleted) {
        auto stepping = runStep(afterDelete);
        co_await stepping;
        // The page may also go during the step; the pointer is then null and reportResult returns
        // at once.
        reportResult(context, 1, 1);
    } else {
        reportResult(context, 0, 1, result.error);
    }
    co_return result.deleted;
}

QCoro::Task<bool> confirmBatch(QPointer<QWidget> context, int count, int notOnPage)
{
    if (!context)
        co_return false;
    auto *route = new DialogRoute(context);
    route->setObjectName(QStringLiteral("confirmBatchDelete"));
    QPointer<DialogRoute> guard(route);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *text = DialogFrame::bodyText(confirmBatchText(count, notOnPage), body);
    text->setObjectName(QStringLiteral("confirmBatchText"));
    column->addWidget(text);
    auto *note = new TintedNote(Glyph::infoOutline, confirmBatchNote(isLocalDataMode()), &AppPalette::info, body);
    note->setObjectName(QStringLiteral("confirmBatchNote"));
    column->addWidget(note);
    // Code 0 stands for each way out without deleting: this button, the frame's close and a
    // dismissal. Only the confirm button finishes with 1, which the return below tests for.
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), finisher(guard, 0), CorvanaButtonVariant::ghost,
                                     CorvanaButtonSize::small);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *confirm = new CorvanaButton(QStringLiteral("删除 %1 家客户").arg(count), finisher(guard, 1),
                                      CorvanaButtonVariant::danger, CorvanaButtonSize::small);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    DialogFrame::Options options;
    options.title = QStringLiteral("确认批量删除");
    options.content = body;
    options.actions = {cancel, confirm};
    options.onClose = finisher(guard, 0);
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(finisher(guard, 0));
    // Comes after setContent so that the restyled tree includes the frame, its body and the
    // buttons.
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    co_return code == 1;
}

QCoro::Task<> deleteBatch(QPointer<QWidget> context, std::shared_ptr<ClientRepository> repository, QStringList ids,
                          int notOnPage, AfterDeleteStep afterDelete)
{
    if (ids.isEmpty())
        co_return;
    auto confirming = confirmBatch(context, int(ids.size()), notOnPage);
    const bool confirmed = co_await confirming;
    if (!confirmed || !context)
        co_return;
    const int total = int(ids.size());
    auto progress = std::make_shared<BatchDeleteProgress>(context, total);
    // The callback holds the dialog weakly, so it cannot keep it alive, and a count that arrives
    // after the dialog is released is dropped.
    std::weak_ptr<BatchDeleteProgress> watch = progress;
    RemoveProgress onProgress = [watch](int processed) {
        if (const auto shown = watch.lock())
            shown->setProcessed(processed);
    };
    std::vector<bool> answers;
    std::exception_ptr unexpected;
    try {
        auto removing = repository->removeMany(ids, std::move(onProgress));
        answers = co_await removing;
    } catch (...) {
        // Kept for later because co_await is not allowed in a catch block, and the progress dialog
        // has to be closed before the error travels on.
        unexpected = std::current_exception();
    }
    auto closing = progress->close();
    co_await closing;
    progress.reset();
    // Comes before the context test, so the caller gets the exception even when the page is gone.
    // Neither the step nor a toast runs in this case.
    if (unexpected)
        std::rethrow_exception(unexpected);
    if (!context)
        co_return;
    int done = 0;
    // The total comes from the ids, not the answers, so an id without a true answer counts as not
    // deleted.
    for (bool deleted : answers)
        done += deleted ? 1 : 0;
    std::exception_ptr error;
    // The answers carry no cause, so a general error is made here; reportResult reads it only when
    // nothing was deleted.
    if (done < total)
        error = std::make_exception_ptr(std::runtime_error("删除失败"));
    // A partial success runs the step too, since some clients are gone by then.
    if (done >= 1) {
        auto stepping = runStep(afterDelete);
        co_await stepping;
    }
    if (context)
        reportResult(context, done, total, error);
}

// The order of the tests matters: 3 of 3 is a success, 2 of 3 a warning, and only 0 of 3 reaches
// the error, or the general text when there is none.
void reportResult(QWidget *context, int done, int total, std::exception_ptr error)
{
    if (!context)
        return;
    if (done == total) {
        showSuccessToast(context, total == 1 ? QStringLiteral("客户已删除") : QStringLiteral("已删除 %1 家客户").arg(done));
    } else if (done >= 1) {
        showWarningToast(context, QStringLiteral("已删除 %1 / %2 家，其余删除失败，请刷新后重试").arg(done).arg(total));
    } else if (error) {
        showErrorToastFor(context, error);
    } else {
        showErrorToast(context, QStringLiteral("删除失败，请稍后重试"));
    }
}

} // namespace DeleteHelper

} // namespace corvana
