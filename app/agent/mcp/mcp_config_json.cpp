/*
 * Turns pasted configuration text into server entries, and a stored connector back into text that
 * can be edited. parseMcpServersJson makes entry maps and lifts an authorisation-like header out
 * of the headers into an API-key config; validateMcpEntry then checks one such map. For an edit,
 * mcpEditJson writes the connector with recognised secrets masked, and mergeEditedEntry joins the
 * parsed result with the same connector, exchanging masks for previous values. That round trip
 * holds only while both directions agree on the mask text, the key header's name and its prefix,
 * so a change to one side needs the matching change on the other.
 */
#include "app/agent/mcp/mcp_config_json.h"

#include "app/agent/mcp/mcp_connector.h"
#include "app/core/api_errors.h"

#include <QRegularExpression>
#include <QUrl>

#include <cctype>
#include <string>

namespace corvana {

namespace {

// An absent value and an empty one look the same in the result; code that must tell them apart
// calls json::stringAt itself.
QString cfgText(const Json &object, const char *key)
{
    return json::stringAt(object, key).value_or(QString());
}

// The trimmed text of any scalar ("" for null and containers).
QString cfgScalarText(const Json &value)
{
    if (value.is_string())
        return json::toQString(value.get<std::string>()).trimmed();
    // Numbers and booleans count as text, so a key pasted without quotes, such as 12345, is taken
    // as "12345".
    if (value.is_number() || value.is_boolean())
        return json::dump(value).trimmed();
    return {};
}

QString cfgKeyOf(const Json &authConfig)
{
    if (!authConfig.is_object())
        return {};
    // Only null or absence lets "key" take over: {"api_key": null, "key": "k"} gives "k", while an
    // empty "api_key" gives an empty result.
    const auto it = authConfig.find("api_key");
    if (it != authConfig.end() && !it->is_null())
        return cfgScalarText(*it);
    const auto key = authConfig.find("key");
    return key != authConfig.end() ? cfgScalarText(*key) : QString();
}

bool cfgEndsKeyOrToken(const QString &name)
{
    const QString upper = name.toUpper();
    return upper.endsWith(QStringLiteral("KEY")) || upper.endsWith(QStringLiteral("TOKEN"));
}

// The whole value has to equal the mask. "Bearer " followed by the mask does not match, which is
// why cfgAuthFromHeaders has to split off the prefix before a key is compared.
bool cfgIsMask(const Json &value)
{
    static const std::string mask = kMcpSecretMask.toStdString();
    return value.is_string() && value.get_ref<const std::string &>() == mask;
}

// The header names are compared in ASCII: every word looked for is ASCII.
std::string cfgAsciiLowerTrimmed(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The cast matters: a header name may hold UTF-8 bytes, and passing a negative char to isspace
    // or tolower is undefined.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string lower = text.substr(begin, end - begin);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The API-key configuration of the authorisation-like header and its name.
std::optional<Json> cfgAuthFromHeaders(const Json &headers, std::optional<std::string> *candidateName)
{
    if (!headers.is_object())
        return std::nullopt;
    std::optional<std::string> candidate;
    // "authorization" ends the search at once. Among other matching names the later one replaces
    // the earlier: with "X-Key" followed by "X-Token" the candidate is "X-Token".
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const std::string lower = cfgAsciiLowerTrimmed(it.key());
        if (lower == "authorization") {
            candidate = it.key();
            break;
        }
        if (lower.find("key") != std::string::npos || lower.find("token") != std::string::npos
            || lower.find("secret") != std::string::npos)
            candidate = it.key();
    }
    if (!candidate)
        return std::nullopt;
    // Only the chosen header is tried. If its value is empty, null or a container the result is
    // none, even when another matching header has a value.
    const QString value = cfgScalarText(headers.at(*candidate));
    if (value.isEmpty())
        return std::nullopt;
    // "bearer abc" gives the key "abc" and the prefix "Bearer", with the case made uniform. A
    // value without a scheme word and a space after it, such as "abc", is the key as a whole and
    // gets an empty prefix.
    static const QRegularExpression scheme(QStringLiteral("^(Bearer|Token|Basic)\\s+(.+)$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    Json auth = Json::object();
    // The config stores the trimmed name, but `candidateName` passes on the member name exactly as
    // written, because the caller erases the header by that name.
    const QString headerName = json::toQString(*candidate).trimmed();
    if (const QRegularExpressionMatch match = scheme.match(value); match.hasMatch()) {
        const QString word = match.captured(1).toLower();
        auth["api_key"] = json::toStd(match.captured(2).trimmed());
        auth["header_name"] = json::toStd(headerName);
        auth["prefix"] = word == u"bearer" ? "Bearer" : word == u"token" ? "Token" : "Basic";
    } else {
        auth["api_key"] = json::toStd(value);
        auth["header_name"] = json::toStd(headerName);
        auth["prefix"] = "";
    }
    *candidateName = candidate;
    return auth;
}

// Consumes `server`: its command, arguments, environment and headers are moved into the entry, so
// the caller must not read it again. A non-null "command" makes the server stdio, and a "url"
// beside it is then ignored.
Json cfgEntryFromServer(const QString &name, Json &server)
{
    Json entry = Json::object();
    entry["name"] = json::toStd(name);
    const auto command = server.find("command");
    if (command != server.end() && !command->is_null()) {
        Json auth = Json::object();
        auth["command"] = std::move(*command);
        Json args = Json::array();
        if (const auto it = server.find("args"); it != server.end()) {
            if (!it->is_array())
                throw FormatError("\"args\" is not a list");
            // Arguments that are not strings are converted to text, so the finished list holds
            // strings only. Without "args" the list is empty.
            for (Json &arg : *it)
                args.push_back(arg.is_string() ? std::move(arg) : Json(json::toStd(json::textOf(arg))));
        }
        auth["args"] = std::move(args);
        // An "env" that is absent or no object is left out altogether. mergeEditedEntry relies on
        // this difference: no "env" keeps the previous environment, an empty one clears it.
        if (const auto env = server.find("env"); env != server.end() && env->is_object())
            auth["env"] = std::move(*env);
        entry["url"] = json::toStd(QStringLiteral("stdio://") + name);
        entry["transport"] = "stdio";
        entry["auth_type"] = "none";
        entry["auth_config"] = std::move(auth);
        return entry;
    }
    entry["url"] = json::toStd(cfgText(server, "url"));
    const auto transport = server.find("transport");
    // Only the exact text "sse" selects that transport; anything else, including an absent value,
    // becomes "http".
    entry["transport"] = transport != server.end() && *transport == "sse" ? "sse" : "http";
    const auto headers = server.find("headers");
    if (headers != server.end() && headers->is_object()) {
        std::optional<std::string> candidate;
        if (std::optional<Json> auth = cfgAuthFromHeaders(*headers, &candidate)) {
            entry["auth_type"] = "api_key";
            entry["auth_config"] = std::move(*auth);
            // The header now lives in the auth config, so it leaves the headers; otherwise the key
            // would be held twice. "headers" is set only if others remain.
            headers->erase(*candidate);
            if (!headers->empty())
                entry["headers"] = std::move(*headers);
        } else {
            entry["auth_type"] = "none";
            entry["auth_config"] = Json::object();
            if (!headers->empty())
                entry["headers"] = std::move(*headers);
        }
    } else {
        entry["auth_type"] = "none";
        entry["auth_config"] = Json::object();
    }
    return entry;
}

// The key header of an API-key configuration: its "header_name", else "Authorization".
QString cfgKeyHeaderName(const Json &authConfig)
{
    const QString name = cfgText(authConfig, "header_name");
    return name.isEmpty() ? QStringLiteral("Authorization") : name;
}

// An absent prefix means "Bearer", but a stored empty one stays empty. The difference keeps a key
// that was pasted bare from gaining a prefix on the next edit.
QString cfgPrefixOf(const Json &authConfig)
{
    if (const auto prefix = json::stringAt(authConfig, "prefix"))
        return prefix->trimmed();
    return QStringLiteral("Bearer");
}

// The previous key for a pasted header name, or none.
std::optional<Json> cfgPreviousKeyFor(const QString &headerName, const McpEditedConnector &previous)
{
    // Header names are compared without regard to case, so a mask left under "x-api-key" still
    // finds a key stored for "X-Api-Key". The stored spelling of the name is what goes into the
    // result.
    if (previous.authType == u"api_key"
        && headerName.compare(cfgKeyHeaderName(previous.authConfig), Qt::CaseInsensitive) == 0) {
        Json auth = Json::object();
        auth["api_key"] = json::toStd(cfgKeyOf(previous.authConfig));
        auth["header_name"] = json::toStd(cfgKeyHeaderName(previous.authConfig));
        auth["prefix"] = json::toStd(cfgPrefixOf(previous.authConfig));
        return auth;
    }
    // The secret may also sit among the plain headers, when the previous connector was not set up
    // with an API key for this name. Non-string and blank values are passed over.
    if (previous.headers.is_object()) {
        for (auto it = previous.headers.begin(); it != previous.headers.end(); ++it) {
            if (json::toQString(it.key()).compare(headerName, Qt::CaseInsensitive) != 0 || !it->is_string()
                || json::toQString(it->get<std::string>()).trimmed().isEmpty())
                continue;
            // Wrapping the one header lets detectAuthHeader split it just as the parser would: a
            // stored "Token abc" gives the prefix "Token" and the key "abc". A name it does not
            // recognise as authorisation-like gives none.
            Json single = Json::object();
            single[it.key()] = *it;
            if (auto detected = detectAuthHeader(single))
                return detected->authConfig;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

// what() holds UTF-8, the encoding that text() decodes, so messages outside ASCII survive the
// trip.
McpConfigFormatError::McpConfigFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

McpServerEntry McpServerEntry::fromMap(const Json &entry)
{
    McpServerEntry out;
    out.name = cfgText(entry, "name");
    out.url = cfgText(entry, "url");
    out.transport = json::stringAt(entry, "transport").value_or(QStringLiteral("http"));
    out.authType = json::stringAt(entry, "auth_type").value_or(QStringLiteral("none"));
    // A value of another type leaves the default empty object in place, so code that later
    // searches or walks the config finds an object.
    if (const auto it = entry.find("auth_config"); it != entry.end() && it->is_object())
        out.authConfig = *it;
    if (const auto it = entry.find("headers"); it != entry.end() && it->is_object())
        out.headers = *it;
    return out;
}

QString McpConfigProblem::text() const
{
    return QStringLiteral("「") + name + QStringLiteral("」") + problem;
}

QString joinMcpProblems(const QList<McpConfigProblem> &problems)
{
    QStringList texts;
    for (const McpConfigProblem &problem : problems)
        texts << problem.text();
    return texts.join(QStringLiteral("；"));
}

QList<Json> parseMcpServersJson(const QString &text)
{
    QString readerError;
    std::optional<Json> decoded = json::parse(text, &readerError);
    if (!decoded)
        throw McpConfigFormatError(readerError);
    Json &root = *decoded;
    Json single = Json::object();
    Json *servers = &root;
    // Three shapes are accepted, tried in this order: an object with "mcpServers", a single bare
    // server with "command" or "url", and a bare map from names to servers, for which `servers`
    // still points at the root.
    if (root.is_object() && root.contains("mcpServers") && root["mcpServers"].is_object()) {
        servers = &root["mcpServers"];
    } else if (!root.is_object()) {
        throw McpConfigFormatError(QStringLiteral("无法识别的配置格式"));
    } else if ((root.contains("command") && !root["command"].is_null())
               || (root.contains("url") && !root["url"].is_null())) {
        // A bare server has no member name to be known by, so it takes its "name" or this default.
        QString name = QStringLiteral("manual-mcp");
        if (const auto it = root.find("name"); it != root.end()) {
            if (!it->is_string())
                throw FormatError("\"name\" is not text");
            name = json::toQString(it->get<std::string>());
        }
        // The name has to be read before this move, which empties the root. From here on `servers`
        // must point at `single`.
        single[json::toStd(name)] = std::move(root);
        servers = &single;
    }
    QList<Json> entries;
    // Members that are no objects are skipped, so {"a": 1} yields no entry and ends in the error
    // below.
    for (auto it = servers->begin(); it != servers->end(); ++it)
        if (it->is_object())
            entries.append(cfgEntryFromServer(json::toQString(it.key()), *it));
    if (entries.isEmpty())
        throw McpConfigFormatError(QStringLiteral("未找到任何 server 配置"));
    return entries;
}

std::optional<McpDetectedAuth> detectAuthHeader(const Json &headers)
{
    std::optional<std::string> candidate;
    std::optional<Json> auth = cfgAuthFromHeaders(headers, &candidate);
    if (!auth)
        return std::nullopt;
    // The work is done on a copy because the caller's headers must stay as they are.
    Json remaining = headers;
    remaining.erase(*candidate);
    return McpDetectedAuth{std::move(*auth), std::move(remaining)};
}

std::optional<McpConfigProblem> validateMcpEntry(const Json &entry)
{
    const QString name = cfgText(entry, "name");
    // For stdio the command is the only thing checked. It must have visible text: a command of
    // spaces counts as missing.
    if (cfgText(entry, "transport") == u"stdio") {
        const auto auth = entry.find("auth_config");
        const bool hasCommand = auth != entry.end() && auth->is_object() && auth->contains("command");
        if (!hasCommand || cfgScalarText(auth->at("command")).isEmpty())
            return McpConfigProblem{name, QStringLiteral("缺少启动命令（command）")};
        return std::nullopt;
    }
    const QString url = cfgText(entry, "url").trimmed();
    if (url.isEmpty())
        return McpConfigProblem{name, QStringLiteral("缺少服务地址（url）")};
    // Strict mode rejects malformed addresses where the tolerant mode would try to repair them.
    // The host test catches input such as "example.com/mcp", which parses as a relative path
    // without a host.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return McpConfigProblem{name, QStringLiteral("服务地址不是有效的 http(s) URL")};
    return std::nullopt;
}

McpEditedConnector McpEditedConnector::fromRow(const Json &row)
{
    McpEditedConnector out;
    out.id = cfgText(row, "id");
    out.name = cfgText(row, "name");
    out.url = cfgText(row, "url");
    // Transport and auth type are put in lower case because the rest of the code compares them
    // with literals such as "stdio" and "api_key".
    out.transport = json::stringAt(row, "transport").value_or(QStringLiteral("http")).toLower();
    out.authType = json::stringAt(row, "auth_type").value_or(QStringLiteral("none")).toLower();
    // Only a value read as false switches the connector off; a row without "enabled" counts as
    // enabled.
    out.enabled = json::boolAt(row, "enabled") != std::optional<bool>(false);
    out.local = json::boolAt(row, "local").value_or(false);
    // For other rows the auth config and headers stay empty objects, even if the row holds some,
    // so the edit text shows no key for them.
    if (out.local) {
        if (const auto it = row.find("auth_config"); it != row.end() && it->is_object())
            out.authConfig = *it;
        if (const auto it = row.find("headers"); it != row.end() && it->is_object())
            out.headers = *it;
    }
    return out;
}

QString mcpEditJson(const McpEditedConnector &connector)
{
    Json server = Json::object();
    const Json &auth = connector.authConfig;
    if (connector.transport == u"stdio") {
        server["command"] = json::toStd(auth.contains("command") ? json::textOf(auth["command"]) : QString());
        server["args"] = auth.contains("args") && auth["args"].is_array() ? auth["args"] : Json::array();
        if (auth.contains("env") && auth["env"].is_object() && !auth["env"].empty()) {
            Json env = Json::object();
            for (auto it = auth["env"].begin(); it != auth["env"].end(); ++it) {
                // Empty values and values that are not strings stay as they are. A mask in place
                // of an empty value would suggest a stored secret where there is none.
                const bool secret = it->is_string() && !it->get<std::string>().empty()
                    && isSecretEnvName(json::toQString(it.key()));
                env[it.key()] = secret ? Json(json::toStd(kMcpSecretMask)) : *it;
            }
            server["env"] = env;
        }
    } else {
        server["url"] = json::toStd(connector.url);
        // "http" is not written, since the parser falls back to it.
        if (connector.transport == u"sse")
            server["transport"] = "sse";
        const bool apiKey = connector.authType == u"api_key";
        const QString keyHeader = cfgKeyHeaderName(auth);
        Json headers = Json::object();
        if (connector.headers.is_object()) {
            for (auto it = connector.headers.begin(); it != connector.headers.end(); ++it) {
                const QString name = json::toQString(it.key());
                // The key header is written below from the auth config. Leaving it in here could
                // give two members that differ only in case.
                if (apiKey && name.toLower() == keyHeader.toLower())
                    continue;
                const bool secret = it->is_string() && !it->get<std::string>().empty() && isSecretHeaderName(name);
                headers[it.key()] = secret ? Json(json::toStd(kMcpSecretMask)) : *it;
            }
        }
        // The prefix stays readable and only the key is masked. When the text is parsed again the
        // prefix is split off, which leaves a key equal to the mask, the form mergeEditedEntry
        // looks for.
        if (!cfgKeyOf(auth).isEmpty()) {
            const QString prefix = cfgPrefixOf(auth);
            headers[json::toStd(keyHeader)] =
                json::toStd(prefix.isEmpty() ? kMcpSecretMask : prefix + QLatin1Char(' ') + kMcpSecretMask);
        }
        if (!headers.empty())
            server["headers"] = headers;
    }
    Json servers = Json::object();
    servers[json::toStd(connector.name)] = server;
    Json root = Json::object();
    root["mcpServers"] = servers;
    return json::dump(root);
}

// Takes an entry map as the parser gives it. Name and address come from the paste, while `enabled`
// comes from the previous connector because the edit text has no field for it. When `maskLeft` is
// given, both return paths write it, false included.
McpServerEntry mergeEditedEntry(const Json &entry, const McpEditedConnector &previous, bool *maskLeft)
{
    bool leftMask = false;
    McpServerEntry out;
    out.name = cfgText(entry, "name");
    out.url = cfgText(entry, "url");
    out.enabled = previous.enabled;
    // A named object is needed here: `pasted` and `prevEnv` are references and may refer to it for
    // the rest of the function.
    static const Json noAuth = Json::object();
    const auto pastedAt = entry.find("auth_config");
    const Json &pasted = pastedAt != entry.end() && pastedAt->is_object() ? *pastedAt : noAuth;
    const Json &prevAuth = previous.authConfig;
    if (cfgText(entry, "transport") == u"stdio") {
        Json env = Json::object();
        if (pasted.contains("env") && pasted.at("env").is_object()) {
            // One copy of the pasted map, masks put back in place: a lookup per
            // member of the insertion-ordered map would cost its length.
            env = pasted.at("env");
            const auto prevEnvAt = prevAuth.find("env");
            const Json &prevEnv = prevEnvAt != prevAuth.end() ? *prevEnvAt : noAuth;
            for (auto it = env.begin(); it != env.end(); ++it) {
                // Values are matched by the exact variable name. A renamed variable whose value is
                // still the mask finds nothing, keeps the mask and is reported through `maskLeft`.
                if (cfgIsMask(*it) && prevEnv.is_object())
                    if (const auto prev = prevEnv.find(it.key()); prev != prevEnv.end())
                        *it = *prev;
                leftMask = leftMask || cfgIsMask(*it);
            }
        } else if (prevAuth.contains("env") && prevAuth["env"].is_object()) {
            // The paste says nothing about the environment, so the previous one stays whole.
            env = prevAuth["env"];
        }
        // Starting from the previous config keeps members that the edit text never shows. Command,
        // arguments and environment are then replaced.
        Json auth = prevAuth.is_object() ? prevAuth : Json::object();
        auth["command"] = pasted.contains("command") ? pasted.at("command") : Json("");
        auth["args"] = pasted.contains("args") ? pasted.at("args") : Json::array();
        auth["env"] = std::move(env);
        // The key mirrors the environment: with {"HOST": "h", "API_TOKEN": "t"} it becomes "t".
        // This has to follow the restoring of masks, or the mask would be copied as the key.
        if (previous.authType == u"api_key") {
            const Json &newEnv = auth["env"];
            for (auto it = newEnv.begin(); it != newEnv.end(); ++it) {
                if (cfgEndsKeyOrToken(json::toQString(it.key()))) {
                    auth["api_key"] = json::toStd(it->is_null() ? QString() : json::textOf(*it));
                    // Adding "api_key" may move the members of `auth`, which `newEnv` and `it`
                    // refer into, so neither may be used after it.
                    break;
                }
            }
        }
        out.transport = QStringLiteral("stdio");
        out.authType = previous.authType;
        out.authConfig = std::move(auth);
        if (maskLeft)
            *maskLeft = leftMask;
        return out;
    }
    out.transport = cfgText(entry, "transport").isEmpty() ? QStringLiteral("http") : cfgText(entry, "transport");
    Json headers = Json::object();
    if (const auto pastedHeaders = entry.find("headers"); pastedHeaders != entry.end() && pastedHeaders->is_object()) {
        headers = *pastedHeaders;
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            // A mask without a previous header of the same name is blanked as well as reported,
            // unlike in the environment, where it stays.
            if (!cfgIsMask(*it))
                continue;
            const auto prev = previous.headers.is_object() ? previous.headers.find(it.key()) : previous.headers.end();
            if (previous.headers.is_object() && prev != previous.headers.end()) {
                *it = *prev;
            } else {
                *it = "";
                leftMask = true;
            }
        }
    } else if (previous.headers.is_object()) {
        headers = previous.headers;
    }
    out.headers = std::move(headers);
    if (cfgText(entry, "auth_type") == u"api_key") {
        const QString headerName = json::stringAt(pasted, "header_name").value_or(QStringLiteral("Authorization"));
        QString key = cfgText(pasted, "api_key");
        QString prefix = json::stringAt(pasted, "prefix").value_or(QStringLiteral("Bearer"));
        QString shownHeader = headerName;
        // Only an untouched mask brings back the previous key; other text is the new key. Header
        // name and prefix come back with it, so the three stay a matching set.
        if (key == kMcpSecretMask) {
            if (const auto prev = cfgPreviousKeyFor(headerName, previous)) {
                key = cfgText(*prev, "api_key");
                shownHeader = cfgText(*prev, "header_name");
                prefix = cfgText(*prev, "prefix");
            } else {
                key.clear();
                leftMask = true;
            }
        }
        Json auth = Json::object();
        auth["api_key"] = json::toStd(key);
        auth["header_name"] = json::toStd(shownHeader);
        auth["prefix"] = json::toStd(prefix);
        out.authType = QStringLiteral("api_key");
        out.authConfig = std::move(auth);
    } else if (previous.authType != u"api_key") {
        out.authType = QStringLiteral("none");
        out.authConfig = Json::object();
    } else {
        // The paste has no key header but the previous connector used a key, so that key is kept.
        // Its header is taken out of the plain headers, since the auth config already stands for
        // it.
        const QString keyHeader = cfgKeyHeaderName(prevAuth).toLower();
        Json kept = Json::object();
        for (auto it = out.headers.begin(); it != out.headers.end(); ++it)
            if (json::toQString(it.key()).toLower() != keyHeader)
                kept[it.key()] = *it;
        out.headers = std::move(kept);
        out.authType = QStringLiteral("api_key");
        out.authConfig = prevAuth;
    }
    if (maskLeft)
        *maskLeft = leftMask;
    return out;
}

// Needs `authConfig` to be an object, as the defaults and fromMap give it, because value() throws
// on other types. An absent key reads as null, which is no mask.
bool mcpEntryHoldsMask(const McpServerEntry &entry)
{
    if (cfgIsMask(entry.authConfig.value("api_key", Json())) || cfgIsMask(entry.authConfig.value("key", Json())))
        return true;
    if (const auto env = entry.authConfig.find("env"); env != entry.authConfig.end() && env->is_object())
        for (const Json &value : *env)
            if (cfgIsMask(value))
                return true;
    for (const Json &value : entry.headers)
        if (cfgIsMask(value))
            return true;
    return false;
}

} // namespace corvana
