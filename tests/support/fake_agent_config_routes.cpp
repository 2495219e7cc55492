#include "tests/support/fake_agent_config_routes.h"

namespace corvana::test::agent_config_routes {

namespace {

const QByteArray ok = QByteArrayLiteral(R"({"ok":true})");

} // namespace

Json partnerJson(const QString &id, const QString &name)
{
    Json p = Json::object();
    p["id"] = json::toStd(id);
    p["display_name"] = json::toStd(name);
    p["system_prompt"] = json::toStd(QStringLiteral("你是") + name);
    p["created_at"] = "2025-03-01T08:00:00Z";
    return p;
}

Json modelJson(const QString &id, const QString &name, bool enabled)
{
    Json m = Json::object();
    m["id"] = json::toStd(id);
    m["display_name"] = json::toStd(name);
    m["provider_code"] = "deepseek";
    m["model_id"] = json::toStd(name);
    m["enabled"] = enabled;
    return m;
}

void routePartners(FakeBackend &backend, const Json &partners, int status)
{
    backend.route("GET", partnersPath, FakeReply::json(json::dumpBytes(partners), status));
}

void routePartner(FakeBackend &backend, const Json &partner, int status)
{
    const QString path = partnersPath + QLatin1Char('/') + json::toQString(partner.value("id", std::string()));
    const QByteArray body = json::dumpBytes(partner);
    backend.route("GET", path, FakeReply::json(body, status));
    backend.route("PATCH", path, FakeReply::json(body, status));
    backend.route("POST", path + QStringLiteral("/archive"), FakeReply::json(body, status));
    backend.route("POST", path + QStringLiteral("/unarchive"), FakeReply::json(body, status));
    backend.route("DELETE", path, FakeReply::json(ok, status));
}

void routePartnerCreate(FakeBackend &backend, const Json &answer, int status)
{
    backend.route("POST", partnersPath, FakeReply::json(json::dumpBytes(answer), status));
}

void routeOptimizePrompt(FakeBackend &backend, const Json &answer, int status)
{
    backend.route("POST", partnersPath + QStringLiteral("/optimize-prompt"), FakeReply::json(json::dumpBytes(answer), status));
}

void routeAvatarUpload(FakeBackend &backend, const QString &url, int status)
{
    const QByteArray answer = json::dumpBytes(Json{{"url", json::toStd(url)}});
    backend.route("POST", partnersPath + QStringLiteral("/avatar/upload"), [answer, status](const RecordedRequest &r) {
        const bool multipart = r.header("Content-Type").startsWith("multipart/form-data");
        if (!multipart || !r.body.contains("name=\"file\""))
            return FakeReply::json(QByteArrayLiteral(R"({"detail":"缺少文件字段 file"})"), 422);
        return FakeReply::json(answer, status);
    });
}

void routePartnerTouch(FakeBackend &backend, const QString &partnerId, int status)
{
    backend.route("POST", partnersPath + QLatin1Char('/') + partnerId + QStringLiteral("/touch"),
                  FakeReply::json(ok, status));
}

void routeSettings(FakeBackend &backend, const Json &settings, int status)
{
    backend.route("GET", settingsPath, FakeReply::json(json::dumpBytes(settings), status));
}

void routeSettingsUpdate(FakeBackend &backend, const Json &answer, int status)
{
    backend.route("PATCH", settingsPath, FakeReply::json(json::dumpBytes(answer), status));
}

void routeModels(FakeBackend &backend, const Json &models, int status)
{
    backend.route("GET", userModelsPath, FakeReply::json(json::dumpBytes(models), status));
}

void routeBindings(FakeBackend &backend, const Json &bindings, int status)
{
    backend.route("GET", bindingsPath, FakeReply::json(json::dumpBytes(bindings), status));
}

void routeModelWrites(FakeBackend &backend, const Json &model)
{
    const QString path = userModelsPath + QLatin1Char('/') + json::toQString(model.value("id", std::string()));
    const QByteArray body = json::dumpBytes(model);
    backend.route("POST", userModelsPath, FakeReply::json(body, 201));
    backend.route("PUT", path, FakeReply::json(body, 200));
    FakeReply deleted = FakeReply::json(QByteArray(), 204);
    backend.route("DELETE", path, deleted);
    backend.route("POST", path + QStringLiteral("/test"),
                  FakeReply::json(QByteArrayLiteral(R"({"ok":true,"latency_ms":120.7,"model":"m"})")));
}

void routeBindingSave(FakeBackend &backend, int status)
{
    backend.route("PUT", bindingsPath, FakeReply::json(ok, status));
}

Json providerJson(const QString &code, const QString &name, const QString &baseUrl, bool available)
{
    Json p = Json::object();
    p["provider_code"] = json::toStd(code);
    p["name"] = json::toStd(name);
    p["source"] = "builtin";
    p["protocol"] = code == QLatin1String("anthropic") ? "anthropic" : "openai_chat";
    p["default_base_url"] = json::toStd(baseUrl);
    p["available"] = available;
    return p;
}

Json abilityJson(const QString &group, const QString &name, const char *requires_)
{
    Json g = Json::object();
    g["group"] = json::toStd(group);
    g["name"] = json::toStd(name);
    g["description"] = json::toStd(name + QStringLiteral("的说明"));
    if (requires_)
        g["requires"] = requires_;
    return g;
}

Json advancedJson(const QString &abilityId, const QString &group, const Json &userModelId)
{
    Json a = Json::object();
    a["ability_id"] = json::toStd(abilityId);
    a["ability_name"] = json::toStd(abilityId + QStringLiteral("能力"));
    a["group"] = json::toStd(group);
    a["group_name"] = json::toStd(group + QStringLiteral("组"));
    a["user_model_id"] = userModelId;
    a["fallback_to_platform"] = true;
    return a;
}

void routeModelProviders(FakeBackend &backend, const Json &builtin, int status)
{
    Json body = Json::object();
    body["builtin"] = builtin;
    body["custom"] = Json::array();
    backend.route("GET", providersPath, FakeReply::json(json::dumpBytes(body), status));
}

void routeModelAbilities(FakeBackend &backend, const Json &groups, int status)
{
    backend.route("GET", abilitiesPath, FakeReply::json(json::dumpBytes(groups), status));
}

void routeAdvancedBindings(FakeBackend &backend, const Json &items, int status)
{
    Json body = Json::object();
    body["items"] = items;
    const QByteArray bytes = json::dumpBytes(body);
    backend.route("GET", advancedPath, FakeReply::json(bytes, status));
    backend.route("PUT", advancedPath, FakeReply::json(bytes, status));
}

} // namespace corvana::test::agent_config_routes
