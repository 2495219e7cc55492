/*
 * Keeps one JSON array of messages per partner in the preferences and turns only its newest part
 * back into messages. load() puts the stored text into shared in-memory state, cached() converts
 * the last entries and sets the earlier ones aside as byte ranges, and save() joins those ranges
 * with the messages it is given and writes the result. save() relies on cached() having run for
 * the partner, since that is where the older entries come from. The active partner's id lives in
 * the context summary cache, so history and summaries follow the same partner.
 */
#include "app/agent/workspace/session/chat_history_store.h"

#include "app/agent/engine/routing/workspace_history.h"
#include "app/agent/workspace/session/context_compression.h"
#include "app/core/json_reader.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace corvana {

namespace {

const QString kHistoryTag = QStringLiteral("ChatHistoryStore");

// An attachment's type: an index, else a name; anything else is a document.
AttachmentType historyAttachmentType(const Json &value)
{
    // An index outside the enum, such as 7, and a name not in the table end up as document too, so
    // an unknown type does not cost the attachment.
    if (value.is_number_integer())
        return attachmentTypeFromIndex(value.get<qint64>()).value_or(AttachmentType::document);
    if (value.is_string())
        return attachmentTypeFromName(json::toQString(value.get<std::string>())).value_or(AttachmentType::document);
    return AttachmentType::document;
}

// Reads only what attachmentToJson() writes, so path stays unset in an attachment taken from
// history.
ChatAttachment readHistoryAttachment(const JsonReader &item)
{
    ChatAttachment out;
    out.id = item.textOr("id", QString());
    out.name = item.textOr("name", QStringLiteral("附件"));
    out.type = historyAttachmentType(item.at("type"));
    out.mime = item.optText("mime");
    out.size = item.optInteger("size");
    return out;
}

QList<ChatAttachment> readHistoryAttachments(const Json &atts)
{
    QList<ChatAttachment> out;
    // Anything but an array reads as an empty list; the message itself still loads.
    if (!atts.is_array())
        return out;
    for (std::size_t i = 0; i < atts.size(); ++i) {
        // One unreadable attachment costs that attachment only.
        try {
            out.append(readHistoryAttachment(readObject(atts[i], QStringLiteral("atts[%1]").arg(i))));
        } catch (const JsonReadError &e) {
            Logger::warning(QStringLiteral("跳过无法读取的附件: ") + QString::fromUtf8(e.what()), kHistoryTag);
        }
    }
    return out;
}

} // namespace

bool ChatHistoryStore::isStorable(const ChatMessage &message)
{
    switch (message.type) {
    case ChatMessageType::userText:
    case ChatMessageType::agentText:
    case ChatMessageType::brief:
        return true;
    case ChatMessageType::card:
        // Only a single card map can be an error card. A list of cards, or a card message without
        // card data, passes this test and is stored.
        return !(message.card && message.card->is_object()
                 && json::stringAt(*message.card, "type") == QStringLiteral("error_boundary"));
    default:
        return false;
    }
}

Json ChatHistoryStore::attachmentToJson(const ChatAttachment &a)
{
    Json att = Json::object();
    att["id"] = json::toStd(a.id);
    att["name"] = json::toStd(a.name);
    att["type"] = json::toStd(valueName(a.type));
    if (a.mime)
        att["mime"] = json::toStd(*a.mime);
    if (a.size)
        att["size"] = *a.size;
    return att;
}

// Uses the same reader as a whole history, but a failure is returned as nothing instead of being
// logged.
std::optional<ChatAttachment> ChatHistoryStore::attachmentFromJson(const Json &item)
{
    try {
        return readHistoryAttachment(readObject(item, QStringLiteral("attachment")));
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

// Status, retry input and the step content (thinking, tool calls, observation) are not written, so
// a message loses them once it is saved and read back.
Json ChatHistoryStore::toJson(const ChatMessage &message)
{
    Json out = Json::object();
    out["id"] = json::toStd(message.id);
    out["type"] = json::toStd(valueName(message.type));
    // An unset text is written as null, while an unset credit or card and an empty attachment list
    // leave out their key.
    out["text"] = message.text ? Json(json::toStd(*message.text)) : Json(nullptr);
    out["ts"] = json::toStd(message.timestamp.toLocal().toIso8601String());
    if (message.credit)
        out["credit"] = *message.credit;
    if (message.card)
        out["card"] = *message.card;
    if (!message.attachments.isEmpty()) {
        Json atts = Json::array();
        for (const ChatAttachment &a : message.attachments)
            atts.push_back(attachmentToJson(a));
        out["atts"] = std::move(atts);
    }
    return out;
}

std::optional<ChatMessage> ChatHistoryStore::fromJson(const Json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    try {
        const JsonReader r(entry);
        const Json &typeValue = r.at("type");
        std::optional<ChatMessageType> type;
        // Both forms of a type are accepted: the number 3 and the name "agentText" give the same
        // value. toJson() writes the name.
        if (typeValue.is_number_integer())
            type = chatMessageTypeFromIndex(typeValue.get<qint64>());
        else if (typeValue.is_string())
            type = chatMessageTypeFromName(json::toQString(typeValue.get<std::string>()));
        if (!type)
            return std::nullopt;
        const QString id = r.text("id");
        QList<ChatAttachment> attachments = readHistoryAttachments(r.at("atts"));
        std::optional<QString> text = r.optText("text");
        const std::optional<QString> ts = r.optText("ts");
        // A missing time, or one that does not parse, does not cost the entry; the message then
        // carries the time of reading.
        std::optional<DateTime> timestamp = ts ? tryParseDateTime(*ts) : std::nullopt;
        const std::optional<qint64> credit = r.optInteger("credit");
        // The reader yields 64 bits but the field is an int. A credit of 3000000000 would change
        // its value in the cast below, so the whole entry is refused instead.
        if (credit && (*credit < std::numeric_limits<int>::min() || *credit > std::numeric_limits<int>::max()))
            return std::nullopt;

        ChatMessage out(id, *type, timestamp ? timestamp->toLocal() : DateTime::now(), MessageStatus::sent);
        out.text = std::move(text);
        out.attachments = std::move(attachments);
        if (r.has("card"))
            out.card = r.at("card");
        if (credit)
            out.credit = int(*credit);
        return out;
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

ChatHistoryStore::State &ChatHistoryStore::state()
{
    static State s;
    return s;
}

// Refers to the live value in the summary cache, so the result changes with the next load() of
// another partner.
const std::optional<QString> &ChatHistoryStore::activePartner()
{
    return ContextSummaryCache::instance().currentPartnerId;
}

void ChatHistoryStore::load(const QString &partnerId)
{
    if (partnerId.isEmpty())
        return;
    ContextSummaryCache &summaries = ContextSummaryCache::instance();
    // loadContextSummary() is given no partner, so the id has to be set before the call. Loading
    // the same partner again skips the summary but still rereads the history text below.
    if (summaries.currentPartnerId != partnerId) {
        summaries.currentPartnerId = partnerId;
        loadContextSummary();
    }
    state().texts.insert(partnerId, PreferencesStore::instance().getUtf8(localChatHistoryPrefix + partnerId).value_or(QByteArray()));
}

std::optional<QList<ChatMessage>> ChatHistoryStore::cached(const QString &partnerId)
{
    State &st = state();
    const auto found = st.texts.constFind(partnerId);
    if (partnerId.isEmpty() || found == st.texts.cend())
        return std::nullopt;
    const QByteArray text = *found;
    std::optional<std::vector<json::ItemSpan>> items = json::arrayItems(text);
    if (!items)
        return std::nullopt;
    // Read from the end until the shown window is full: the entries before it
    // are kept as stored and never converted (a date parse each).
    QList<ChatMessage> out;
    int skipped = 0;
    std::size_t windowStart = items->size();
    std::size_t scannedFrom = items->size();
    // With 120 stored entries, all storable, this stops after index 70: entries 70 to 119 become
    // messages and 0 to 69 are set aside.
    for (std::size_t i = items->size(); i-- > 0 && out.size() < chatHistoryReadLimit;) {
        scannedFrom = i;
        const json::ItemSpan &item = (*items)[i];
        std::optional<ChatMessage> message;
        if (item.isObject)
            if (const std::optional<Json> entry = json::parseItem(text, item))
                message = fromJson(*entry);
        if (!message) {
            ++skipped;
            continue;
        }
        // A readable entry of a kind that is not storable takes no place in the window and is not
        // counted as skipped; the scan just goes further back.
        if (isStorable(*message)) {
            out.append(std::move(*message));
            windowStart = i;
        }
    }
    // Messages were collected newest first; callers get them oldest first.
    std::reverse(out.begin(), out.end());
    if (out.isEmpty())
        windowStart = items->size();
    // Older than the window: maps are kept for the next save, anything else costs itself.
    std::size_t keep = 0;
    // Compacts the list in place, which works because keep never runs ahead of i. Entries from
    // scannedFrom on were already counted by the loop above, hence the second test.
    for (std::size_t i = 0; i < windowStart; ++i) {
        if ((*items)[i].isObject)
            (*items)[keep++] = (*items)[i];
        else if (i < scannedFrom)
            ++skipped;
    }
    items->resize(keep);
    if (skipped > 0)
        Logger::warning(QStringLiteral("跳过无法读取的历史条目 %1 条 partner=").arg(skipped) + partnerId, kHistoryTag);
    // The ranges are positions in exactly this text, so the two are stored together; a later
    // load() may replace the text held in texts.
    st.older.insert(partnerId, OlderEntries{text, std::move(*items)});
    return out;
}

// `messages` has to contain the whole window again, not just what is new, because the older
// entries end where the window began. Only the preferences are written: cached() sees the result
// after the next load().
void ChatHistoryStore::save(const QString &partnerId, const QList<ChatMessage> &messages)
{
    if (partnerId.isEmpty())
        return;
    static const OlderEntries none;
    const auto kept = state().older.constFind(partnerId);
    const OlderEntries &older = kept != state().older.cend() ? *kept : none;
    std::vector<Json> fresh;
    fresh.reserve(std::size_t(messages.size()));
    for (const ChatMessage &m : messages)
        if (isStorable(m))
            fresh.push_back(toJson(m));
    const std::size_t olderCount = older.items.size();
    const std::size_t total = olderCount + fresh.size();
    const std::size_t limit = static_cast<std::size_t>(localChatHistoryLimit);
    std::string text = "[";
    text.reserve(std::size_t(state().texts.value(partnerId).size()) + 4096);
    // Drops the oldest entries first. With 180 older and 30 fresh ones the total is 210, so
    // writing starts at index 10 and 200 remain.
    for (std::size_t i = total > limit ? total - limit : 0; i < total; ++i) {
        // The text holds just the opening bracket until the first entry is in, so a comma goes
        // before each later one.
        if (text.size() > 1)
            text += ',';
        if (i < olderCount) {
            const json::ItemSpan &item = older.items[i];
            text.append(older.text.constData() + item.begin, std::size_t(item.size));
        } else {
            json::appendDump(text, fresh[i - olderCount]);
        }
    }
    text += ']';
    // A failed write is logged by the store; the conversation goes on.
    PreferencesStore::instance().setUtf8(localChatHistoryPrefix + partnerId, std::move(text));
}

void ChatHistoryStore::clear(const QString &partnerId)
{
    if (partnerId.isEmpty())
        return;
    PreferencesStore::instance().remove(localChatHistoryPrefix + partnerId);
    state().texts.remove(partnerId);
    // Without this, the next save() for the same partner would write the deleted entries back.
    state().older.remove(partnerId);
    dropContextSummary(partnerId);
}

void ChatHistoryStore::clearAll()
{
    PreferencesStore &prefs = PreferencesStore::instance();
    bool removed = true;
    const QStringList keys = prefs.keys();
    // remove() stands left of && so that it runs for every history key, even after one has failed.
    for (const QString &key : keys)
        if (key.startsWith(localChatHistoryPrefix))
            removed = prefs.remove(key) && removed;
    state().texts.clear();
    state().older.clear();
    clearContextSummaries();
    // Raised last, so the in-memory state is emptied and the summaries are cleared even when a key
    // could not be removed.
    if (!removed)
        throw std::runtime_error("preferences file not written");
}

} // namespace corvana
