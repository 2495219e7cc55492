/*
 * Reads experience cards from JSON, derives their labels, tones and badges, and talks to the cloud
 * endpoint that stores them. fromJson is the one way in: list replies and the replies to update
 * and confirm pass through it, and its exceptions are caught in the repository functions. Those
 * functions log what they catch and report failure as nullopt or false, so a caller has to check
 * the result instead of catching. The label and badge functions keep no state and depend only on
 * their arguments.
 */
#include "app/agent/assets/experience_card.h"

#include "app/agent/assets/artifact.h"
#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/json_reader.h"
#include "app/core/rest.h"

namespace corvana {

// Missing fields take the same defaults as the struct's initialisers, so {} reads as a draft
// win_review with confidence 0.5 and an empty id.
ExperienceCard ExperienceCard::fromJson(const Json &value)
{
    const JsonReader r = readObject(value, QStringLiteral("experience_card"));
    ExperienceCard c;
    c.id = r.textOr("id", {});
    c.clientId = r.optText("client_id");
    c.cardType = r.textOr("card_type", QStringLiteral("win_review"));
    c.summary = r.textOr("summary", {});
    // Without details_json the member stays an empty object, which lets clientName and factors
    // search it with no check of their own.
    if (const auto details = r.optObject("details_json"))
        c.details = details->json();
    c.stage = r.textOr("stage", QStringLiteral("draft"));
    c.confidence = r.optNumber("confidence").value_or(0.5);
    c.supersededBy = r.optText("superseded_by");
    c.expiresAt = r.optText("expires_at");
    c.createdAt = r.optText("created_at");
    // These values are not kept. They are read only so that a wrong JSON type in one of them
    // rejects the card, as it does for the stored fields.
    for (const char *key : {"source_artifact_id", "source_session_id", "insight_type", "share_level", "updated_at"})
        (void)r.optText(key);
    return c;
}

// The name lives in the details object, not in a field of its own. An empty result stands for no
// name, and callers test for that.
QString ExperienceCard::clientName() const
{
    return json::stringAt(details, "client_name").value_or(QString());
}

// Entries that are not strings are skipped and the order is kept: ["price", 3, "speed"] gives two
// factors. A missing or non-array value gives an empty list.
QStringList ExperienceCard::factors() const
{
    QStringList out;
    const auto it = details.find("factors");
    if (it != details.end() && it->is_array()) {
        for (const Json &item : *it) {
            if (item.is_string())
                out.push_back(json::toQString(item.get<std::string>()));
        }
    }
    return out;
}

// Matches the same three type strings as experienceCardTypeRole; a new type has to be added to
// both, or it shows as "其他" in the warning tone.
QString experienceCardTypeLabel(const QString &cardType)
{
    if (cardType == u"win_review")
        return QStringLiteral("成交复盘");
    if (cardType == u"loss_review")
        return QStringLiteral("丢单复盘");
    if (cardType == u"client_signal")
        return QStringLiteral("客户信号");
    return QStringLiteral("其他");
}

AssetTone experienceCardTypeRole(const QString &cardType)
{
    if (cardType == u"win_review")
        return AssetTone::success;
    if (cardType == u"loss_review")
        return AssetTone::danger;
    if (cardType == u"client_signal")
        return AssetTone::info;
    return AssetTone::warning;
}

// The first match wins, so the order matters. A superseded card is invalid whatever its stage, and
// a draft past its expiry still asks for confirmation.
ExperienceCardState experienceCardState(const ExperienceCard &card, const QDateTime &now)
{
    if (card.supersededBy)
        return {QStringLiteral("已失效"), AssetTone::muted};
    if (card.stage == u"draft")
        return {QStringLiteral("待确认"), AssetTone::warning};
    bool expired = false;
    // The comparison is strict: a card expiring at exactly `now` still counts as confirmed. A
    // missing, empty or unparseable date means the card does not expire.
    if (card.expiresAt && !card.expiresAt->isEmpty()) {
        if (const auto at = tryParseDateTime(*card.expiresAt))
            expired = at->toQDateTime() < now;
    }
    if (card.stage == u"confirmed" && !expired)
        return {QStringLiteral("已确认"), AssetTone::success};
    // Reached by confirmed cards past their date, and also by any stage other than draft or
    // confirmed.
    return {QStringLiteral("已过期"), AssetTone::muted};
}

namespace ExperienceCardRepository {

namespace {

const QString cardsPath = QStringLiteral("/api/v1/agent/experience-cards");

// Shared tail of update and confirm, which differ only in method, path and log label. The
// parameters are taken by value, so they live in the coroutine frame across the await. An empty
// summary is left out of the body, which is then sent as {}.
QCoro::Task<std::optional<ExperienceCard>> sendSummary(HttpRequest request, QString summary, QString label)
{
    Json body = Json::object();
    if (!summary.isEmpty())
        body["summary"] = json::toStd(summary);
    request.setJsonBody(body);
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (!rest::isSuccess(response))
            co_return std::nullopt;
        // A reply that cannot be read throws here and ends in the catch below, so nullopt covers
        // that case as well as a refused request.
        co_return ExperienceCard::fromJson(response.data);
    } catch (...) {
        logOperationError(std::current_exception(), label);
    }
    co_return std::nullopt;
}

} // namespace

// Fetches one page of cards. Stage, type and client are sent whenever they are set, while the
// search text is also dropped when it is empty.
QCoro::Task<std::optional<ExperienceCardPage>> list(ExperienceCardQuery query)
{
    const QString label = QStringLiteral("获取经验卡列表");
    HttpRequest request = rest::deviceRequest("GET", cardsPath);
    if (query.stage)
        request.setQueryParameter(QStringLiteral("stage"), *query.stage);
    if (query.cardType)
        request.setQueryParameter(QStringLiteral("card_type"), *query.cardType);
    if (query.clientId)
        request.setQueryParameter(QStringLiteral("client_id"), *query.clientId);
    if (query.q && !query.q->isEmpty())
        request.setQueryParameter(QStringLiteral("q"), *query.q);
    request.setQueryParameter(QStringLiteral("limit"), QString::number(query.limit));
    request.setQueryParameter(QStringLiteral("offset"), QString::number(query.offset));
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (response.status != 200)
            co_return std::nullopt;
        // The echoed limit and offset are read for their type alone; the values are ignored.
        const JsonReader page = readObject(response.data, QStringLiteral("experience_cards"));
        (void)page.optInteger("limit");
        (void)page.optInteger("offset");
        ExperienceCardPage out;
        out.items =
            readPageItems<ExperienceCard>(page, label, [](const Json &item) { return ExperienceCard::fromJson(item); });
        // Without a total the page reports 0, which a paging caller takes to mean that nothing
        // more is left.
        out.total = page.integerOr("total", 0);
        co_return out;
    } catch (...) {
        logOperationError(std::current_exception(), label);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ExperienceCard>> update(QString id, QString summary)
{
    return sendSummary(rest::deviceRequest("PUT", cardsPath + QLatin1Char('/') + rest::pathSegment(id)),
                       std::move(summary), QStringLiteral("编辑经验卡"));
}

QCoro::Task<std::optional<ExperienceCard>> confirm(QString id, QString summary)
{
    return sendSummary(
        rest::deviceRequest("POST", cardsPath + QLatin1Char('/') + rest::pathSegment(id) + QStringLiteral("/confirm")),
        std::move(summary), QStringLiteral("确认经验卡"));
}

// Any success status counts as removed; a refusal and an exception both give false, and only the
// exception is logged here.
QCoro::Task<bool> remove(QString id)
{
    try {
        auto call =
            ApiClient::instance().fetch(rest::deviceRequest("DELETE", cardsPath + QLatin1Char('/') + rest::pathSegment(id)));
        const HttpResponse response = co_await call;
        co_return rest::isSuccess(response);
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("删除经验卡"));
    }
    co_return false;
}

} // namespace ExperienceCardRepository

} // namespace corvana
