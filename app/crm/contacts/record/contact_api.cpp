/*
 * Reads and writes one client's contacts on the backend over HTTP and turns the answers into
 * Contact values. A call passes through three layers: an api function builds the request, a plain
 * helper wraps it in a callable, and a fetch coroutine sends it and reads the answer. guardApiCall
 * runs the callable, so a read error thrown in the fetch coroutine reaches the caller as an empty
 * result. ApiContactRepo sits on top and turns away a write without a client id before a request
 * is built.
 */
#include "app/crm/contacts/record/contact_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString dataSourceTag = QStringLiteral("DataSource");

QString contactsPath(const QString &clientId)
{
    return QStringLiteral("/api/v1/clients/") + rest::pathSegment(clientId) + QStringLiteral("/contacts");
}

// Client c1 and contact p7 give /api/v1/clients/c1/contacts/p7. Both ids are plain QStrings, so a
// swapped pair would compile and address the wrong record.
QString contactPath(const QString &clientId, const QString &contactId)
{
    return contactsPath(clientId) + QLatin1Char('/') + rest::pathSegment(contactId);
}

HttpRequest request(const QByteArray &method, const QString &path)
{
    return rest::deviceRequest(method, path);
}

// A 2xx answer's body as a contact; throws for anything else.
Contact contactOf(const HttpResponse &response)
{
    const Json *body = rest::successObject(response);
    // A null body covers an error status as well as a success without an object. The status goes
    // into the message: a 404 reads "no contact object in a 404 answer".
    if (!body)
        throw JsonReadError(QString(), QStringLiteral("no contact object in a %1 answer").arg(response.status));
    // Throws JsonReadError as well when a required field is missing, so a success status alone
    // does not make a write succeed.
    return Contact::fromJson(*body);
}

// Takes the request by value so that the coroutine frame owns it while the call is suspended.
QCoro::Task<std::optional<Contact>> fetchContact(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    co_return contactOf(response);
}

QCoro::Task<std::vector<Contact>> fetchContacts(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    // An empty array leaves this empty and is still a success, which callers can tell from the
    // none of a failed call.
    std::vector<Contact> contacts;
    // One unreadable element fails the whole list: a partial list would hide a contact.
    for (const auto &item : JsonReader(response.data, QStringLiteral("contacts")).items())
        contacts.push_back(Contact::fromReader(readObject(item.json(), item.path())));
    co_return contacts;
}

// Judges by the status alone and does not read the body, so a success answer without content
// counts as deleted.
QCoro::Task<bool> fetchDelete(HttpRequest r)
{
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    co_return rest::isSuccess(response);
}

// Built outside the coroutines: GCC miscompiles lambdas capturing inside a coroutine body.
std::function<QCoro::Task<std::optional<Contact>>()> contactCall(HttpRequest r)
{
    // The lambda is not mutable, so r is const here and each call copies it into a new coroutine.
    // The callable can therefore run more than once, and a running coroutine does not depend on
    // the lambda's captures.
    return [r = std::move(r)] { return fetchContact(r); };
}

std::function<QCoro::Task<std::vector<Contact>>()> listCall(HttpRequest r)
{
    return [r = std::move(r)] { return fetchContacts(r); };
}

std::function<QCoro::Task<bool>()> deleteCall(HttpRequest r)
{
    return [r = std::move(r)] { return fetchDelete(r); };
}

// An absent value and an empty text both count as no client.
bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

} // namespace

Json contactWriteBody(const NewContactValues &v)
{
    Json body = Json::object();
    body["name"] = json::toStd(v.name);
    // An absent value leaves its key out rather than sending null. Name "Li", phone "" and no
    // email give {"name":"Li","phone":""}.
    auto optional = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            body[key] = json::toStd(*value);
    };
    optional("nickname", v.nickname);
    optional("gender", v.gender);
    optional("department", v.department);
    optional("position", v.position);
    optional("phone", v.phone);
    optional("email", v.email);
    optional("wechat", v.wechat);
    optional("address", v.address);
    optional("notes", v.notes);
    return body;
}

NewContactValues contactValuesOf(const ContactInput &in)
{
    // The order follows the declaration of NewContactValues, not of ContactInput, where phone
    // comes before nickname. The nine optionals share one type, so a swapped pair compiles and
    // stores values under the wrong keys. The client id is left out because it travels in the
    // path.
    return NewContactValues{in.name,  in.nickname, in.gender, in.department, in.position,
                            in.phone, in.email,    in.wechat, in.address,    in.notes};
}

QCoro::Task<std::optional<std::vector<Contact>>> apiListCompanyContacts(QString clientId)
{
    auto guarded = guardApiCall(QStringLiteral("获取公司联系人"), listCall(request("GET", contactsPath(clientId))));
    co_return co_await guarded;
}

QCoro::Task<std::optional<Contact>> apiCreateContact(QString clientId, NewContactValues values)
{
    HttpRequest r = request("POST", contactsPath(clientId));
    r.setJsonBody(contactWriteBody(values));
    auto guarded = guardApiCall(QStringLiteral("新增联系人"), contactCall(std::move(r)));
    auto answer = co_await guarded;
    // The guard puts its own optional around the one from fetchContact. Both levels are folded
    // into one here: a failed call gives none, otherwise the inner answer is passed on.
    co_return answer ? *answer : std::nullopt;
}

QCoro::Task<std::optional<Contact>> apiUpdateContact(QString clientId, QString contactId, NewContactValues values)
{
    HttpRequest r = request("PUT", contactPath(clientId, contactId));
    r.setJsonBody(contactWriteBody(values));
    auto guarded = guardApiCall(QStringLiteral("更新联系人"), contactCall(std::move(r)));
    auto answer = co_await guarded;
    co_return answer ? *answer : std::nullopt;
}

QCoro::Task<bool> apiDeleteContact(QString clientId, QString contactId)
{
    auto guarded = guardApiCall(QStringLiteral("删除联系人"), deleteCall(request("DELETE", contactPath(clientId, contactId))));
    auto answer = co_await guarded;
    // A call that failed and a delete the backend refused both end as false.
    co_return answer.value_or(false);
}

// ---------------------------------------------------------------- repository

QCoro::Task<std::optional<std::vector<Contact>>> ApiContactRepo::listByClient(QString clientId)
{
    return apiListCompanyContacts(std::move(clientId));
}

QCoro::Task<std::optional<Contact>> ApiContactRepo::create(ContactInput input)
{
    if (!hasText(input.clientId)) {
        Logger::warning(QStringLiteral("api_contact_repo: clientId 为空，云端创建被拒（云端须挂公司）"), dataSourceTag);
        co_return std::nullopt;
    }
    auto call = apiCreateContact(*input.clientId, contactValuesOf(input));
    co_return co_await call;
}

QCoro::Task<ContactUpdateResult> ApiContactRepo::update(QString contactId, ContactInput input)
{
    if (!hasText(input.clientId)) {
        Logger::warning(QStringLiteral("api_contact_repo: mutation 未携带 clientId，云端更新被拒"), dataSourceTag);
        co_return ContactUpdateResult{};
    }
    auto call = apiUpdateContact(*input.clientId, std::move(contactId), contactValuesOf(input));
    auto contact = co_await call;
    // nameTaken is false on both exits: on the backend a refused rename looks like any other
    // failure, an absent contact.
    co_return ContactUpdateResult{std::move(contact), false};
}

QCoro::Task<bool> ApiContactRepo::remove(QString contactId, QString clientId)
{
    if (clientId.isEmpty()) {
        Logger::warning(QStringLiteral("api_contact_repo: 未提供 clientId，云端删除被拒（端点按客户定位）"), dataSourceTag);
        co_return false;
    }
    // The client id goes first here, while remove takes the contact id first.
    auto call = apiDeleteContact(std::move(clientId), std::move(contactId));
    co_return co_await call;
}

} // namespace corvana
