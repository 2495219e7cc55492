/*
 * Fetches the cloud skills as raw JSON objects, switches single ones on or off, and offers helpers
 * to filter them and find their command key. Both requests run inside guardApiCall and throw
 * FormatError on an unusable reply; callers receive an optional.
 */
#include "app/agent/skills/cloud_skills.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/rest.h"

namespace corvana {

namespace {

const QString kPath = QStringLiteral("/api/v1/agent/skills");

} // namespace

QCoro::Task<std::optional<QList<Json>>> fetchCloudSkills()
{
    auto call = []() -> QCoro::Task<QList<Json>> {
        auto fetching = ApiClient::instance().fetch(rest::deviceRequest("GET", kPath));
        const HttpResponse response = co_await fetching;
        // A failed status and a body that is not an array are treated alike.
        if (!rest::isSuccess(response) || !response.data.is_array())
            throw FormatError("skills: not a list");
        QList<Json> out;
        int index = 0;
        for (const Json &item : response.data) {
            // One bad entry does not cost the whole list. The index counts skipped entries too:
            // for [{}, 3, {}] the warning names #1 and two skills are returned.
            if (item.is_object())
                out.append(item);
            else
                Logger::warning(QStringLiteral("[skills] 跳过无法读取的云端技能 #%1").arg(index), QStringLiteral("SkillRepository"));
            ++index;
        }
        co_return out;
    };
    auto guarded = guardApiCall(QStringLiteral("获取 Skill 列表"), call);
    co_return co_await guarded;
}

QCoro::Task<std::optional<Json>> setCloudSkillEnabled(QString id, bool enabled)
{
    auto call = [id, enabled]() -> QCoro::Task<Json> {
        // The id is encoded as one path segment, so a slash in it cannot change the route.
        HttpRequest request = rest::deviceRequest("PATCH", kPath + QLatin1Char('/') + rest::pathSegment(id));
        Json body = Json::object();
        body["enabled"] = enabled;
        request.setJsonBody(body);
        auto sending = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await sending;
        const Json *object = rest::successObject(response);
        if (!object)
            throw FormatError("skill: not an object");
        // Copied out, so the result does not depend on the local response.
        co_return *object;
    };
    auto guarded = guardApiCall(QStringLiteral("更新 Skill"), call);
    co_return co_await guarded;
}

QList<Json> enabledCloudSkills(const QList<Json> &skills)
{
    QList<Json> out;
    for (const Json &skill : skills) {
        const auto enabled = skill.find("enabled");
        // A missing value, 1 or "true" counts as off; only a JSON true passes.
        if (enabled != skill.end() && enabled->is_boolean() && enabled->get<bool>())
            out.append(skill);
    }
    return out;
}

QString skillCommandKey(const Json &cloudSkill)
{
    // The first non-blank value wins and is returned untrimmed: a blank command with the name
    // "Draw " gives "Draw ".
    for (const char *key : {"command", "name", "skill_id"}) {
        const auto value = json::stringAt(cloudSkill, key);
        if (value && !value->trimmed().isEmpty())
            return *value;
    }
    return {};
}

} // namespace corvana
