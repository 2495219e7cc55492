/*
 * Fetches customer suggestions from the server and keeps small lists of string maps in the
 * preferences store. Both requests go through one fetch path that applies the timeouts, parses the
 * body and drops an answer if the account changed while it was under way. The same account suffix
 * ends the key of every stored list, so lists saved under one sign-in are not read under another.
 * Clearing ignores that suffix and removes the lists of all accounts.
 */
#include "app/intake/capture_suggestions.h"

#include "app/core/api_client.h"
#include "app/core/json_reader.h"
#include "app/core/preferences_store.h"
#include "app/core/rest.h"

#include <QCryptographicHash>

#include <chrono>

namespace corvana {

namespace CaptureSuggestions {

namespace {

// A list is cleared only if the key given to writeList is exactly one of these, so a new kind of
// list needs its entry here.
const QString kKeyPrefixes[] = {QStringLiteral("corvana.autocomplete_cache"),
                                QStringLiteral("corvana_recent_customer_selections")};

// Gives none for an HttpError, an unsuccessful status, an unusable body or a changed account; an
// empty list means the request worked but held no usable items.
QCoro::Task<std::optional<QList<CaptureSuggestion>>> fetchItems(HttpRequest request)
{
    // Must be taken before the co_await, since the session can change while the coroutine is
    // suspended.
    const QString scope = scopeSuffix();
    request.connectTimeout = std::chrono::seconds(5);
    request.receiveTimeout = std::chrono::seconds(5);
    request.headers.set("Accept", "application/json");
    std::optional<QList<CaptureSuggestion>> items;
    try {
        auto fetching = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await fetching;
        if (rest::isSuccess(response))
            items = readItems(response.data);
    } catch (const HttpError &) {
        // A failed proposal request leaves the editor as it was, without a word.
    }
    // Signed out or moved to another space meanwhile: this answer is another account's.
    if (scope != scopeSuffix())
        co_return std::nullopt;
    co_return items;
}

} // namespace

// A body without an "items" array gives none, while a bad entry is only skipped: three items, one
// with an empty company_name, give two suggestions.
std::optional<QList<CaptureSuggestion>> readItems(const Json &body)
{
    if (!body.is_object() || !body.contains("items") || !body.at("items").is_array())
        return std::nullopt;
    QList<CaptureSuggestion> out;
    const JsonReader reader(body, QStringLiteral("autocomplete"));
    for (const JsonReader &item : reader.array("items")) {
        if (!item.isObject())
            continue;
        const Json &name = item.at("company_name");
        if (!name.is_string() || name.get<std::string>().empty())
            continue;
        CaptureSuggestion s;
        s.companyName = json::textOf(name);
        // Only a text id is an id here: a number would not match the client's key.
        if (const Json &id = item.at("id"); id.is_string())
            s.id = json::textOf(id);
        if (const Json &contact = item.at("contact_name"); contact.is_string())
            s.contactName = json::textOf(contact);
        if (const Json &time = item.at("last_active_at"); time.is_string())
            s.lastActiveAt = tryParseDateTime(json::textOf(time));
        out.append(s);
    }
    return out;
}

QCoro::Task<std::optional<QList<CaptureSuggestion>>> preload()
{
    HttpRequest request = rest::deviceRequest("GET", path);
    request.setQueryParameter(QStringLiteral("limit"), QStringLiteral("100"));
    co_return co_await fetchItems(std::move(request));
}

QCoro::Task<std::optional<QList<CaptureSuggestion>>> search(QString query)
{
    HttpRequest request = rest::deviceRequest("GET", path);
    request.setQueryParameter(QStringLiteral("search"), query);
    request.setQueryParameter(QStringLiteral("limit"), QStringLiteral("8"));
    co_return co_await fetchItems(std::move(request));
}

// Server, tenant and lowercased email, joined by newlines so that neighbouring parts cannot run
// together. Changing any part, or the cut to 16 hex digits, orphans the lists already stored.
QString scopeSuffix()
{
    const ApiClient &api = ApiClient::instance();
    const QString account = api.baseUrl() + QLatin1Char('\n') + api.session().tenantId.value_or(QString())
        + QLatin1Char('\n') + api.session().userEmail.value_or(QString()).toLower();
    const QByteArray digest = QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("@") + QString::fromLatin1(digest);
}

// Missing, unparsable or non-array text reads as an empty list. Values that are not strings are
// dropped, so {"a":"x","b":1} comes back with "a" alone.
CaptureStoredList readList(const QString &key)
{
    CaptureStoredList out;
    const std::optional<QString> text = PreferencesStore::instance().getString(key + scopeSuffix());
    const std::optional<Json> value = text ? json::parse(*text) : std::nullopt;
    if (!value || !value->is_array())
        return out;
    for (const Json &entry : *value) {
        if (!entry.is_object())
            continue;
        QMap<QString, QString> map;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.value().is_string())
                map.insert(QString::fromStdString(it.key()), json::textOf(it.value()));
        }
        out.append(map);
    }
    return out;
}

// Replaces the whole stored list; to add an entry, read the list, change it and write it back.
void writeList(const QString &key, const CaptureStoredList &list)
{
    Json array = Json::array();
    for (const auto &map : list) {
        Json entry = Json::object();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            entry[it.key().toStdString()] = it.value().toStdString();
        array.push_back(std::move(entry));
    }
    PreferencesStore::instance().setString(key + scopeSuffix(), json::dump(array));
}

void clearStoredLists()
{
    PreferencesStore &store = PreferencesStore::instance();
    // A copy of the keys, so removing entries does not disturb the loop.
    const QStringList keys = store.keys();
    for (const QString &key : keys) {
        for (const QString &prefix : kKeyPrefixes) {
            // The '@' that starts every suffix marks the end of the prefix, so a longer key name
            // that merely begins the same way is kept.
            if (key.startsWith(prefix + QLatin1Char('@')))
                store.remove(key);
        }
    }
}

} // namespace CaptureSuggestions

} // namespace corvana
