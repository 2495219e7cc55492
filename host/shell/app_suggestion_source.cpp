/*
 * Feeds the editor's customer proposals from the application's capture suggestions. Both requests
 * run through one coroutine that awaits the items, converts them and answers; the stored lists are
 * passed straight through.
 */
#include "host/shell/app_suggestion_source.h"

#include "app/intake/capture_suggestions.h"
#include "app/intake/screenshot_channel_handler.h"

namespace corvana::host {

namespace {

// Keeps the order of the items; one without a last activity keeps an empty time.
QList<CustomerSuggestion> toEditor(const QList<CaptureSuggestion> &items)
{
    QList<CustomerSuggestion> out;
    out.reserve(items.size());
    for (const CaptureSuggestion &item : items) {
        std::optional<QDateTime> time;
        if (item.lastActiveAt)
            time = item.lastActiveAt->toQDateTime();
        out.append({item.id, item.companyName, item.contactName, time});
    }
    return out;
}

// Parameters are taken by value because the coroutine outlives its caller. No query means preload,
// while an empty one still searches. A missing result gives no answer at all.
QCoro::Task<> deliver(std::weak_ptr<AppSuggestionSource> source, std::optional<QString> query,
                      CustomerSuggestionSource::Answer answer)
{
    std::optional<QList<CaptureSuggestion>> items;
    if (query)
        items = co_await CaptureSuggestions::search(*query);
    else
        items = co_await CaptureSuggestions::preload();
    if (items && !source.expired() && answer)
        answer(toEditor(*items));
}

} // namespace

AppSuggestionSource::AppSuggestionSource()
{
    ScreenshotChannelHandler::instance().noteEditorOpened();
}

void AppSuggestionSource::preload(Answer answer)
{
    // The source must be owned by a shared_ptr: otherwise the weak pointer is already expired and
    // the answer is dropped.
    deliver(weak_from_this(), std::nullopt, std::move(answer));
}

void AppSuggestionSource::search(const QString &query, Answer answer)
{
    deliver(weak_from_this(), query, std::move(answer));
}

StoredMaps AppSuggestionSource::readList(const QString &key) const
{
    return CaptureSuggestions::readList(key);
}

void AppSuggestionSource::writeList(const QString &key, const StoredMaps &maps)
{
    CaptureSuggestions::writeList(key, maps);
}

} // namespace corvana::host
