/*
 * Converts connector configurations between their JSON record, the McpConnectorConfig in memory
 * and the row that McpEditedConnector::fromRow reads. McpConnectorConfig::fromJson checks the
 * types of the whole record before it copies anything, then deciphers the secret values with the
 * given key text. toJson and McpConnectorRow::fromConfig write values as the config holds them and
 * do no enciphering. The two name checks decide which environment variables and headers
 * mcpEditJson masks.
 */
#include "app/agent/mcp/mcp_connector.h"

#include "app/account/secret_cipher.h"

namespace corvana {

QString mcpTransportName(McpTransport transport)
{
    switch (transport) {
    case McpTransport::http: return QStringLiteral("http");
    case McpTransport::sse: return QStringLiteral("sse");
    case McpTransport::stdio: return QStringLiteral("stdio");
    }
    return QStringLiteral("http");
}

// The comparison is exact and unknown names, the empty one included, become http, so an odd
// transport text does not make a record unreadable.
McpTransport parseMcpTransport(const QString &name)
{
    if (name == u"sse")
        return McpTransport::sse;
    if (name == u"stdio")
        return McpTransport::stdio;
    return McpTransport::http;
}

bool isSecretEnvName(const QString &name)
{
    const QString lower = name.toLower();
    // The words match anywhere in the name: "GITHUB_TOKEN" is secret, and so is "KEYBOARD". A
    // false match only hides a harmless value in the edit text.
    for (const char16_t *word : {u"key", u"token", u"secret", u"password", u"auth"})
        if (lower.contains(QStringView(word)))
            return true;
    return false;
}

bool isSecretHeaderName(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == u"authorization" || lower == u"proxy-authorization")
        return true;
    // The list differs from the one for environment names: "cookie" is included and "password" is
    // not.
    for (const char16_t *word : {u"key", u"token", u"secret", u"auth", u"cookie"})
        if (lower.contains(QStringView(word)))
            return true;
    return false;
}

namespace {

// A present, non-null value of another type than asked: the record is unreadable.
template<typename Check>
bool wrongType(const Json &object, const char *key, Check isRightType)
{
    const auto it = object.find(key);
    return it != object.end() && !it->is_null() && !isRightType(*it);
}

void decipherText(Json &value, const QString &keyText)
{
    // Text without the prefix is taken as plain and left alone, so records may mix plain and
    // enciphered values. When deciphering gives no result the value also stays as it was.
    if (!value.is_string())
        return;
    const QString text = json::toQString(value.get<std::string>());
    if (!text.startsWith(kEncV1Prefix))
        return;
    if (const auto plain = mcpSecretDecipher(text, keyText))
        value = json::toStd(*plain);
}

void decipherAll(Json &object, const QString &keyText)
{
    if (!object.is_object())
        return;
    for (auto &[key, value] : object.items())
        decipherText(value, keyText);
}

} // namespace

std::optional<McpConnectorConfig> McpConnectorConfig::fromJson(const Json &object, const QString &keyText)
{
    if (!object.is_object())
        return std::nullopt;
    const auto isText = [](const Json &v) { return v.is_string(); };
    const auto isObject = [](const Json &v) { return v.is_object(); };
    // Absent and null fields pass and get defaults later; a value of the wrong type rejects the
    // whole record. So "enabled": null reads as true, while "enabled": "yes" gives no connector.
    for (const char *key : {"id", "name", "url", "transport", "authType"})
        if (wrongType(object, key, isText))
            return std::nullopt;
    if (wrongType(object, "headers", isObject) || wrongType(object, "authConfig", isObject)
        || wrongType(object, "enabled", [](const Json &v) { return v.is_boolean(); }))
        return std::nullopt;

    McpConnectorConfig config;
    config.id = json::stringAt(object, "id").value_or(QString());
    config.name = json::stringAt(object, "name").value_or(QString());
    config.url = json::stringAt(object, "url").value_or(QString());
    config.transport = parseMcpTransport(json::stringAt(object, "transport").value_or(QString()));
    config.authType = json::stringAt(object, "authType").value_or(QStringLiteral("none"));
    config.enabled = json::boolAt(object, "enabled").value_or(true);
    if (const auto it = object.find("headers"); it != object.end() && it->is_object())
        config.headers = *it;
    if (const auto it = object.find("authConfig"); it != object.end() && it->is_object())
        config.authConfig = *it;

    // Every header value is tried, but in the auth config only the two key members and the
    // environment are. Other members, such as a command and its arguments, stay as read.
    decipherAll(config.headers, keyText);
    for (const char *key : {"api_key", "key"})
        if (const auto it = config.authConfig.find(key); it != config.authConfig.end())
            decipherText(*it, keyText);
    if (const auto it = config.authConfig.find("env"); it != config.authConfig.end())
        decipherAll(*it, keyText);
    return config;
}

Json McpConnectorConfig::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["name"] = json::toStd(name);
    out["url"] = json::toStd(url);
    out["transport"] = json::toStd(mcpTransportName(transport));
    // Anything but an object is written as an empty one, because fromJson would refuse the record
    // otherwise.
    out["headers"] = headers.is_object() ? headers : Json::object();
    out["authType"] = json::toStd(authType);
    out["authConfig"] = authConfig.is_object() ? authConfig : Json::object();
    out["enabled"] = enabled;
    return out;
}

Json McpConnectorRow::fromConfig(const McpConnectorConfig &config)
{
    Json row = Json::object();
    row["id"] = json::toStd(config.id);
    row["name"] = json::toStd(config.name);
    row["url"] = json::toStd(config.url);
    row["transport"] = json::toStd(mcpTransportName(config.transport));
    // The row names the auth type even when the config leaves it empty.
    row["auth_type"] = json::toStd(config.authType.isEmpty() ? QStringLiteral("none") : config.authType);
    row["auth_config"] = config.authConfig;
    row["headers"] = config.headers;
    row["enabled"] = config.enabled;
    row["is_preset"] = false;
    row["health_status"] = "local";
    row["tool_count"] = nullptr;
    // McpEditedConnector::fromRow copies the auth config and headers only from rows with this
    // flag. Without it an edit would have no previous secrets to put back for a mask.
    row["local"] = true;
    return row;
}

} // namespace corvana
