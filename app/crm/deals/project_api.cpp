/*
 * Sends deal reads and writes to the REST backend and turns the answers into deals, flags or
 * messages for the user. Create and update share one body writer and one sender, whose rethrow
 * flag decides whether a failure is only logged or also reaches the caller; the repository methods
 * at the end choose that flag. The company list has one fetch behind two wrappers, of which the
 * free function swallows exceptions and the repository method raises them again after logging.
 */
#include "app/crm/deals/project_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString projectsPath = QStringLiteral("/api/v1/projects");

HttpRequest request(const QByteArray &method, const QString &path)
{
    return rest::deviceRequest(method, path);
}

QString projectPath(const QString &id)
{
    return projectsPath + QLatin1Char('/') + rest::pathSegment(id);
}

// The name is sent even when empty, while an optional field that is none is left out and not sent
// as null. An update with only the name "A" set therefore has the body {"name":"A"}.
Json writeBody(const ProjectCreateRequest &r, bool withClient)
{
    Json body = Json::object();
    // Only a create names the client; an update finds its deal by the id in the path and ignores
    // clientId.
    if (withClient)
        body["company_id"] = json::toStd(r.clientId);
    body["name"] = json::toStd(r.name);
    auto optional = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            body[key] = json::toStd(*value);
    };
    optional("sales_stage", r.salesStage);
    optional("project_type", r.projectType);
    optional("budget", r.budget);
    optional("notes", r.notes);
    return body;
}

// The arguments are taken by value because the coroutine may be suspended after the caller's own
// objects are gone. With rethrow set the result can still be none, when the answer holds no
// success object, so callers of the raising forms handle both none and an exception.
QCoro::Task<std::optional<Project>> sendWrite(HttpRequest r, QString operation, bool rethrow)
{
    std::optional<Project> result;
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        // A body that cannot be read as a deal throws into the handlers below like a transport
        // error, so a failed result does not prove that the backend wrote nothing.
        if (const Json *body = rest::successObject(response))
            result = Project::fromJson(*body);
    } catch (const HttpError &error) {
        logApiError(error, operation);
        if (rethrow)
            throw;
    } catch (...) {
        logOperationError(std::current_exception(), operation);
        if (rethrow)
            throw;
    }
    co_return result;
}

// None for an answer other than 2xx; transport and reading errors raise.
QCoro::Task<std::optional<std::vector<Project>>> fetchCompanyProjects(QString clientId)
{
    HttpRequest r = request("GET", projectsPath + QStringLiteral("/by-company/") + rest::pathSegment(clientId));
    r.setQueryParameter(QStringLiteral("active_only"), QStringLiteral("false"));
    auto call = ApiClient::instance().fetch(std::move(r));
    const HttpResponse response = co_await call;
    if (!rest::isSuccess(response))
        co_return std::nullopt;
    std::vector<Project> out;
    // One unreadable element fails the whole list: the exception leaves the loop and the deals
    // read so far are dropped.
    for (const auto &item : JsonReader(response.data, QStringLiteral("projects")).items())
        out.push_back(Project::fromReader(item));
    co_return out;
}

} // namespace

// An empty vector is a client without deals, none a failed read.
QCoro::Task<std::optional<std::vector<Project>>> apiListCompanyProjects(QString clientId)
{
    std::optional<std::vector<Project>> out;
    try {
        auto fetching = fetchCompanyProjects(std::move(clientId));
        out = co_await fetching;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取公司项目列表"));
    }
    co_return out;
}

QCoro::Task<std::optional<Project>> apiCreateProject(ProjectCreateRequest req, bool rethrow)
{
    HttpRequest r = request("POST", projectsPath);
    r.setJsonBody(writeBody(req, true));
    auto task = sendWrite(std::move(r), QStringLiteral("创建项目"), rethrow);
    co_return co_await task;
}

QCoro::Task<std::optional<Project>> apiUpdateProject(QString id, ProjectCreateRequest req, bool rethrow)
{
    HttpRequest r = request("PUT", projectPath(id));
    r.setJsonBody(writeBody(req, false));
    auto task = sendWrite(std::move(r), QStringLiteral("更新项目"), rethrow);
    co_return co_await task;
}

QCoro::Task<ProjectDeleteResult> apiDeleteProject(QString id)
{
    const QString operation = QStringLiteral("删除商机");
    // This value stays in place for the last handler below, which logs but sets no result.
    ProjectDeleteResult result{false, QStringLiteral("删除商机失败")};
    try {
        auto call = ApiClient::instance().fetch(request("DELETE", projectPath(id)));
        const HttpResponse response = co_await call;
        if (rest::isSuccess(response)) {
            // A 2xx answer need not carry an object or a message; the fixed text then stands in.
            const auto message = response.data.is_object() ? json::stringAt(response.data, "message") : std::nullopt;
            result = {true, message.value_or(QStringLiteral("商机已删除"))};
        } else {
            result = {false, QStringLiteral("删除失败")};
        }
    } catch (const HttpError &error) {
        logApiError(error, operation);
        // Status 400 is taken as a deal still linked to follow-ups or contracts. Either text is
        // only the fallback that goes to apiErrorMessage along with the error.
        const QString fallback = error.status() == 400 ? QStringLiteral("该商机存在关联的跟进记录或合同，无法删除")
                                                       : QStringLiteral("删除商机失败");
        result = {false, apiErrorMessage(error, fallback)};
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    co_return result;
}

QCoro::Task<bool> apiSetDefaultProject(QString id)
{
    bool ok = false;
    try {
        auto call = ApiClient::instance().fetch(request("POST", projectPath(id) + QStringLiteral("/set-default")));
        const HttpResponse response = co_await call;
        ok = rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("设置默认项目"));
    }
    co_return ok;
}

// Goes to the fetch directly, since apiListCompanyProjects turns exceptions into none and this
// form has to raise them. An answer other than 2xx that raises nothing becomes an empty list.
QCoro::Task<std::vector<Project>> ApiProjectRepo::listByCompany(QString clientId)
{
    std::optional<std::vector<Project>> list;
    try {
        auto fetching = fetchCompanyProjects(std::move(clientId));
        list = co_await fetching;
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("获取公司项目列表"));
        throw;
    }
    co_return list.value_or(std::vector<Project>{});
}

QCoro::Task<std::optional<Project>> ApiProjectRepo::create(ProjectCreateRequest request)
{
    auto task = apiCreateProject(std::move(request), false);
    co_return co_await task;
}

QCoro::Task<std::optional<Project>> ApiProjectRepo::update(QString id, ProjectCreateRequest request)
{
    auto task = apiUpdateProject(std::move(id), std::move(request), false);
    co_return co_await task;
}

// The exception has already been logged in sendWrite when it arrives here, and passes through to
// the caller.
QCoro::Task<std::optional<Project>> ApiProjectRepo::createOrThrow(ProjectCreateRequest request)
{
    auto task = apiCreateProject(std::move(request), true);
    co_return co_await task;
}

QCoro::Task<std::optional<Project>> ApiProjectRepo::updateOrThrow(QString id, ProjectCreateRequest request)
{
    auto task = apiUpdateProject(std::move(id), std::move(request), true);
    co_return co_await task;
}

QCoro::Task<ProjectDeleteResult> ApiProjectRepo::remove(QString id)
{
    auto task = apiDeleteProject(std::move(id));
    co_return co_await task;
}

QCoro::Task<bool> ApiProjectRepo::setDefault(QString id)
{
    auto task = apiSetDefaultProject(std::move(id));
    co_return co_await task;
}

} // namespace corvana
