/*
 * Builds skill entries and answers the list and the enable switch on a FakeBackend. The two routes
 * share no state, so a PATCH doesn't alter the listed skills.
 */
#include "tests/support/fake_skill_routes.h"

namespace corvana::test::skill_routes {

namespace {

const QString skills = QStringLiteral("/api/v1/agent/skills");

} // namespace

Json cloudSkillJson(const QString &id, const QString &name, bool enabled, const QString &command)
{
    Json s = Json::object();
    s["id"] = json::toStd(id);
    s["skill_id"] = json::toStd(QStringLiteral("sk_") + id);
    s["name"] = json::toStd(name);
    s["description"] = json::toStd(name + QStringLiteral("的说明"));
    s["enabled"] = enabled;
    // Without a command the key is left out rather than sent empty.
    if (!command.isEmpty())
        s["command"] = json::toStd(command);
    return s;
}

void routeCloudSkills(FakeBackend &backend, const Json &list, int status)
{
    backend.route("GET", skills, FakeReply::json(json::dumpBytes(list), status));
}

void routeSetCloudSkillEnabled(FakeBackend &backend, const QString &id, int status)
{
    // The handler runs later, so it holds its own copies of id and status. The id doubles as the
    // name, and without a usable body the answer stays disabled.
    backend.route("PATCH", skills + QLatin1Char('/') + id, [id, status](const RecordedRequest &request) {
        Json answer = cloudSkillJson(id, id, false);
        if (const auto body = json::parse(request.body); body && body->is_object() && body->contains("enabled"))
            answer["enabled"] = (*body)["enabled"];
        return FakeReply::json(json::dumpBytes(answer), status);
    });
}

} // namespace corvana::test::skill_routes
