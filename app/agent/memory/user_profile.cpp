/*
 * Converts the profile values between struct and JSON and stores them, per account on the device
 * or through the profile endpoint. One table pairs each JSON key with its member, and reading,
 * writing and the empty test all loop over it. The device path trims and treats unusable stored
 * data as an empty profile, whereas the backend path keeps values as sent and reports failure as
 * no profile.
 */
#include "app/agent/memory/user_profile.h"

#include "app/agent/memory/account_key.h"
#include "app/core/agent_config_revision.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/json_reader.h"
#include "app/core/preferences_store.h"
#include "app/core/rest.h"

#include <array>

namespace corvana {

namespace {

const QString profileKey = QStringLiteral("user_profile_v1");
const QString profilePath = QStringLiteral("/api/v1/agent/profile");

using Field = std::optional<QString> UserProfile::*;
struct KeyedField
{
    const char *key;
    Field field;
};
// A new member needs a row here, or it is neither read, written nor counted by isEmpty.
const std::array<KeyedField, 8> fields{{
    {"display_name", &UserProfile::displayName},
    {"role", &UserProfile::role},
    {"industry", &UserProfile::industry},
    {"client_calling", &UserProfile::clientCalling},
    {"team_size", &UserProfile::teamSize},
    {"report_detail", &UserProfile::reportDetail},
    {"tone", &UserProfile::tone},
    {"extra_notes", &UserProfile::extraNotes},
}};

UserProfile read(const Json &value, bool trim)
{
    const JsonReader r = readObject(value, QStringLiteral("profile"));
    UserProfile p;
    for (const KeyedField &f : fields) {
        std::optional<QString> text = r.optText(f.key);
        // Untrimmed, an empty string stays a present value; trimmed, it becomes absent.
        p.*(f.field) = trim && text ? trimToNull(*text) : text;
    }
    return p;
}

} // namespace

std::optional<QString> trimToNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

UserProfile UserProfile::fromJson(const Json &value)
{
    return read(value, true);
}

UserProfile UserProfile::fromServerJson(const Json &value)
{
    return read(value, false);
}

Json UserProfile::toJson() const
{
    Json out = Json::object();
    for (const KeyedField &f : fields) {
        const std::optional<QString> &text = this->*(f.field);
        out[f.key] = text ? Json(json::toStd(*text)) : Json();
    }
    return out;
}

// An empty string counts as nothing but a blank such as " " does not, which is why saveLocal
// normalises first.
bool UserProfile::isEmpty() const
{
    for (const KeyedField &f : fields) {
        const std::optional<QString> &text = this->*(f.field);
        if (text && !text->isEmpty())
            return false;
    }
    return true;
}

// The round trip through JSON applies the trimming of fromJson to each value.
UserProfile UserProfile::normalized() const
{
    return fromJson(toJson());
}

UserProfile UserProfile::load()
{
    const std::optional<QString> key = accountPreferenceKey(profileKey);
    if (!key)
        return {};
    const std::optional<QString> text = PreferencesStore::instance().getString(*key);
    if (!text || text->isEmpty())
        return {};
    const std::optional<Json> parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return {};
    // One value of the wrong type discards the whole stored profile, not just that value.
    try {
        return fromJson(*parsed);
    } catch (const std::exception &) {
        return {};
    }
}

void UserProfile::saveLocal(const UserProfile &profile)
{
    const std::optional<QString> key = accountPreferenceKey(profileKey);
    if (!key)
        throw PreferencesWriteError(profileKey);
    const UserProfile p = profile.normalized();
    PreferencesStore &store = PreferencesStore::instance();
    // With nothing left to keep, the key is removed; load then finds no entry and gives an empty
    // profile.
    const bool written = p.isEmpty() ? store.remove(*key) : store.setString(*key, json::dump(p.toJson()));
    if (!written)
        throw PreferencesWriteError(*key);
    // Reached only after a successful write; a failed one throws above and raises nothing.
    raiseAgentConfigRevision();
}

namespace ProfileApi {

namespace {

// The parameters are taken by value because the coroutine outlives the call that starts it, and
// references could dangle after a suspension. An unsuccessful status, a body that is no object and
// an exception all give an empty result; only the exception is logged here.
QCoro::Task<std::optional<UserProfile>> run(HttpRequest request, QString label)
{
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (!rest::isSuccess(response) || !response.data.is_object())
            co_return std::nullopt;
        co_return UserProfile::fromServerJson(response.data);
    } catch (...) {
        logOperationError(std::current_exception(), label);
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<UserProfile>> get()
{
    return run(rest::deviceRequest("GET", profilePath), QStringLiteral("获取用户画像"));
}

QCoro::Task<std::optional<UserProfile>> save(UserProfile profile)
{
    HttpRequest request = rest::deviceRequest("PUT", profilePath);
    request.setJsonBody(profile.toJson());
    return run(std::move(request), QStringLiteral("保存用户画像"));
}

} // namespace ProfileApi

} // namespace corvana
