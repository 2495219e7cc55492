#pragma once

#include "host/editor/customer_suggestions.h"

namespace corvana::host {

// The editor's proposals read through the application (its client, its
// per-account lists): the second of the two in-process adapters. An answer
// that arrives after the source is gone is dropped.
class AppSuggestionSource : public CustomerSuggestionSource,
                            public std::enable_shared_from_this<AppSuggestionSource>
{
public:
    // Made once per editor, as it opens: the application notes the space the
    // editor's capture belongs to.
    AppSuggestionSource();

    void preload(Answer answer) override;
    void search(const QString &query, Answer answer) override;
    [[nodiscard]] StoredMaps readList(const QString &key) const override;
    void writeList(const QString &key, const StoredMaps &maps) override;
};

} // namespace corvana::host
