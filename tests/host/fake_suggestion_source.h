/*
 * Stands in for the suggestion store and the desktop session, so tests run without a server or a
 * window manager. Reads and writes of stored lists take effect at once, while preloads and
 * searches only queue their answer callbacks. A test calls those callbacks when it likes, even a
 * later search before an earlier one.
 */
#pragma once

#include "host/editor/customer_suggestions.h"
#include "host/editor/desktop_session.h"

#include <QHash>
#include <QStringList>

namespace corvana::host::test {

// Stored lists in memory; preload and search answers wait until the test
// answers them, so a test decides their order against typing.
class FakeSuggestionSource : public CustomerSuggestionSource
{
public:
    QHash<QString, StoredMaps> lists;
    QList<Answer> preloads;
    QList<std::pair<QString, Answer>> searches;

    void preload(Answer answer) override { preloads.append(std::move(answer)); }
    void search(const QString &query, Answer answer) override { searches.append({query, std::move(answer)}); }
    // A key that was not written gives an empty default.
    StoredMaps readList(const QString &key) const override { return lists.value(key); }
    void writeList(const QString &key, const StoredMaps &maps) override { lists.insert(key, maps); }

    // Lists the queries in the order they were asked, repeats included, whether answered or not.
    [[nodiscard]] QStringList searchedTexts() const
    {
        QStringList out;
        for (const auto &[query, answer] : searches)
            out.append(query);
        return out;
    }
};

[[nodiscard]] inline CustomerSuggestion client(const QString &name, const std::optional<QString> &id = std::nullopt,
                                               const std::optional<QString> &contact = std::nullopt)
{
    // The id comes first in the aggregate although the name is the first argument; the last field
    // stays unset.
    return {id, name, contact, std::nullopt};
}

// A desktop whose facts the test sets, and that records activations.
class FakeDesktopSession : public DesktopSession
{
public:
    bool compositor = true;
    bool windowManager = true;
    std::optional<RunningApplication> active;
    QList<RunningApplication> activations;

    bool compositorActive() const override { return compositor; }
    bool windowManagerRunning() const override { return windowManager; }
    std::optional<RunningApplication> activeApplication() const override { return active; }
    // Only records the request; active stays as the test set it.
    void activate(const RunningApplication &application) override { activations.append(application); }
};

} // namespace corvana::host::test
