/*
 * Writes what a closed company form collected, in a fixed order: the client, its contact rows, the
 * custom-field values when not in the local data mode, and last the reload callback. The client
 * step decides the outcome: a refused client or an escaped exception gives false, while failed
 * contacts or custom fields only add a warning and still give true. The awaits can outlast the
 * page that started the save, so every toast asks isShown again, whereas no write depends on it.
 */
#include "app/crm/clients/company/company_dialog.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/ui_kit/toast.h"

namespace corvana {

namespace {

const QString kSaveTag = QStringLiteral("CompanyDialog");

// Only truly empty text becomes no value: "" gives none, while a single space is kept as typed.
std::optional<QString> textOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// An optional form field can be blank in two ways, as none or as an empty text; both end as none
// here.
std::optional<QString> textOrNone(const std::optional<QString> &text)
{
    return text ? textOrNone(*text) : std::nullopt;
}

// The name and the tags go in as they are, so an empty tag list stays an empty list; every other
// field passes through textOrNone. clearedFields is left unset because only an edit has earlier
// values to compare with, and save fills it there.
ClientWriteRequest writeRequestOf(const CompanyFormResult &r)
{
    ClientWriteRequest request;
    request.name = r.name;
    request.industry = textOrNone(r.industry);
    request.city = textOrNone(r.city);
    request.address = textOrNone(r.address);
    request.phone = textOrNone(r.phone);
    request.website = textOrNone(r.website);
    request.size = textOrNone(r.size);
    request.mainBusiness = textOrNone(r.mainBusiness);
    request.customerLevel = textOrNone(r.customerLevel);
    request.tags = r.tags;
    request.notes = textOrNone(r.notes);
    return request;
}

ErrorToastOptions titled(const QString &title)
{
    ErrorToastOptions options;
    options.title = title;
    return options;
}

// Toasts go to the list page only while it is shown: a hidden tab or a page
// left for another section gets none, though the save itself goes on.
bool isShown(const QPointer<QWidget> &context)
{
    return context && context->isVisible();
}

// The comparison is exact, including case. An empty ownId means a new client, so any equal name
// counts; for an edit the client's own entry is skipped, as it would otherwise be reported as a
// clash with itself.
bool nameHeldByAnother(const ClientPage &page, const QString &name, const QString &ownId)
{
    for (const Client &c : page.items)
        if (c.name == name && (ownId.isEmpty() || c.id != ownId))
            return true;
    return false;
}

// Why the repository refused the client: in the local data mode a client of
// exactly that name explains it. None when the caller's screen went away meanwhile.
QCoro::Task<std::optional<QString>> refusalMessage(std::shared_ptr<ClientRepository> repository, QString name,
                                                   QString ownId, bool local, QString fallback,
                                                   QPointer<QWidget> context)
{
    // The lookup is made for the local data mode alone; otherwise the general text is returned
    // without another request.
    if (!local)
        co_return fallback;
    ClientQuery query;
    query.offset = 0;
    query.limit = 100;
    query.search = name;
    auto listing = repository->list(std::move(query));
    const ClientPage page = co_await listing;
    // The listing may take longer than the page stays open, so the page is checked after the await
    // and before any text is built.
    if (!isShown(context))
        co_return std::nullopt;
    if (nameHeldByAnother(page, name, ownId))
        co_return QStringLiteral("客户名「") + name + QStringLiteral("」已存在，请修改后重试");
    co_return fallback;
}

} // namespace

QString saveErrorText(std::exception_ptr error)
{
    return userMessagePreferringBackend(std::move(error));
}

// The arguments are taken by value so that they live in the coroutine frame across every co_await,
// after the caller's own copies are gone. `api` is the exception: it is a reference and has to
// outlive the whole save.
QCoro::Task<bool> CompanyDialog::save(CompanyFormResult result, std::optional<Client> client,
                                      QPointer<QWidget> context, ApiClient &api,
                                      std::shared_ptr<ClientRepository> repository, std::function<void()> reload)
{
    // Read once, so that all later branches follow the same mode even if it changes during an
    // await.
    const bool local = isLocalDataMode();
    const bool creating = !client;
    const QString verb = creating ? QStringLiteral("创建") : QStringLiteral("更新");
    const QString failureTitle = verb + QStringLiteral("客户失败");
    try {
        ClientWriteRequest request = writeRequestOf(result);
        std::optional<Client> stored;
        if (creating) {
            auto writing = repository->create(request);
            stored = co_await writing;
        } else {
            // writeRequestOf turns an emptied field into none, so the fields this edit cleared are
            // named separately, by comparing the client as it was before the edit with the new
            // values.
            const QStringList cleared = clearedClientFields(*client, clientFieldValuesOf(request));
            request.clearedFields = QSet<QString>(cleared.cbegin(), cleared.cend());
            auto writing = repository->update(client->id, request);
            stored = co_await writing;
        }
        // No stored client is a refusal without an exception. It ends the save here: no contacts
        // or custom fields are written and reload does not run.
        if (!stored) {
            if (isShown(context)) {
                auto explaining = refusalMessage(repository, result.name, creating ? QString() : client->id, local,
                                                 verb + QStringLiteral("失败，请稍后重试"), context);
                const std::optional<QString> message = co_await explaining;
                if (message && isShown(context))
                    showErrorToast(context, *message, titled(failureTitle));
            }
            co_return false;
        }
        // A new client's id is known only from the stored answer, which is why the contacts and
        // custom fields have to wait for the client step.
        const QString clientId = creating ? stored->id : client->id;
        const std::vector<ContactBrief> existing = creating ? std::vector<ContactBrief>() : client->contactsBrief;
        auto savingContacts = saveContacts(clientId, result.contacts, existing, !creating);
        const ContactSaveOutcome contacts = co_await savingContacts;

        if (creating) {
            if (local) {
                if (isShown(context))
                    showContactMergeNotes(context, contacts);
                // At most one of these two warnings appears: the one about custom-field changes
                // goes first, and failed contacts are named only when there are no such changes.
                if (!result.customFieldChanges.isEmpty()) {
                    if (isShown(context))
                        showWarningToast(context,
                                         QStringLiteral("客户已创建；自定义字段暂不支持本地保存，联网同步后可在云端补充"));
                } else if (contacts.failedCount > 0 && isShown(context)) {
                    showWarningToast(context, QStringLiteral("客户已创建，但 %1 个联系人保存失败，可在详情页补充")
                                                  .arg(contacts.failedCount));
                }
            } else {
                // Both kinds of extra content share one count: 1 failed contact and 2 failed field
                // values show as 3.
                int failed = contacts.failedCount;
                if (!result.customFieldChanges.isEmpty()) {
                    // The client exists by now. Without this inner handler a throw would reach the
                    // outer one, return false and report the creation as failed. Here it counts as
                    // one more failed item and the save still succeeds.
                    try {
                        auto writing = saveCustomFieldValues(api, clientId, result.customFieldChanges);
                        failed += co_await writing;
                    } catch (...) {
                        Logger::error(QStringLiteral("保存自定义字段失败（公司已创建）"), kSaveTag,
                                      describeException(std::current_exception()));
                        failed += 1;
                    }
                }
                if (isShown(context))
                    showContactMergeNotes(context, contacts);
                if (failed > 0 && isShown(context))
                    showWarningToast(context,
                                     QStringLiteral("客户已创建，但 %1 项附加内容保存失败，可在详情页补充").arg(failed));
            }
            Logger::info(QStringLiteral("创建公司成功: ") + nameForLog(stored->name), kSaveTag);
        } else {
            if (isShown(context)) {
                showContactMergeNotes(context, contacts);
                if (contacts.failedCount > 0)
                    showWarningToast(context, QStringLiteral("客户已更新，但 %1 个联系人保存失败，可在详情页补充")
                                                  .arg(contacts.failedCount));
            }
            if (!result.customFieldChanges.isEmpty()) {
                if (local) {
                    if (isShown(context))
                        showWarningToast(context,
                                         QStringLiteral("客户已更新；自定义字段暂不支持本地保存，联网同步后可在云端补充"));
                } else {
                    // A positive count of failed values and a thrown error are logged differently
                    // but lead to the same single warning, and neither changes the true result.
                    bool failed = false;
                    try {
                        auto writing = saveCustomFieldValues(api, clientId, result.customFieldChanges);
                        const int count = co_await writing;
                        if (count > 0) {
                            Logger::error(QStringLiteral("保存自定义字段失败（公司已更新）：%1 项").arg(count), kSaveTag);
                            failed = true;
                        }
                    } catch (...) {
                        Logger::error(QStringLiteral("保存自定义字段失败（公司已更新）"), kSaveTag,
                                      describeException(std::current_exception()));
                        failed = true;
                    }
                    if (failed && isShown(context))
                        showWarningToast(context, QStringLiteral("客户已更新，但自定义字段保存失败，可重新编辑补充"));
                }
            }
        }
    } catch (...) {
        // Whatever escapes the steps above ends as false, with a log line even when no page is
        // left to show the toast.
        const std::exception_ptr error = std::current_exception();
        Logger::error(verb + QStringLiteral("公司异常"), QStringLiteral("ContactList"), describeException(error));
        if (isShown(context))
            showErrorToast(context, saveErrorText(error), titled(failureTitle));
        co_return false;
    }
    // Runs after partial failures too, since the client itself was stored. It stands outside the
    // try block, so an exception from it is not reported as a failed save.
    if (reload)
        reload();
    co_return true;
}

} // namespace corvana
