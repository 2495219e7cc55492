#pragma once

#include "app/core/json.h"

#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

class JsonReader;
struct AppPalette;

// One vendor of the catalogue the backend offers.
struct ModelProvider
{
    QString provider_code;
    QString name;
    QString source = QStringLiteral("custom");
    QString protocol = QStringLiteral("openai_chat");
    QString default_base_url;
    bool base_url_required = false;
    bool available = true;
    std::optional<QString> description;

    [[nodiscard]] bool isCustom() const { return source == QLatin1String("custom"); }
    [[nodiscard]] static ModelProvider fromReader(const JsonReader &r);
};

// The built-in vendors; the answer's "custom" list is not kept.
struct ModelProviderCatalog
{
    std::vector<ModelProvider> builtin;

    [[nodiscard]] static ModelProviderCatalog fromJson(const Json &value);
    // The built-in vendor with this key (available or not), or null.
    [[nodiscard]] const ModelProvider *find(const QString &providerCode) const;
};

inline constexpr auto customProviderCode = "__custom__";
// The relay entry the editor lists after the built-in vendors.
[[nodiscard]] const ModelProvider &customRelayProvider();

// GET the vendor catalogue; none for any status but 200 or a failure (logged).
QCoro::Task<std::optional<ModelProviderCatalog>> fetchModelProviderCatalog();

// A vendor's round mark: a palette role (or the fixed violet) and the first
// user-perceived character of its name.
struct ProviderAvatar
{
    QColor AppPalette::*role = nullptr; // null: `fixed`
    QColor fixed;
    QString initial;

    [[nodiscard]] QColor colorIn(const AppPalette &palette) const;
};
[[nodiscard]] ProviderAvatar providerAvatar(const QString &providerCode, const QString &displayName);

// "" → "", up to 8 characters → "****", longer → first 3 + "****" + last 4.
[[nodiscard]] QString maskApiKey(const QString &key);

// A model the editor suggests for a vendor before any list is fetched.
struct RecommendedModel
{
    const char *provider_code;
    const char16_t *provider_name;
    const char *model_id;
    const char16_t *label;
    const char *base_url;
    bool web_search;
    bool thinking;
    bool tool_calls;
    bool vision;
    const char16_t *description;
    bool flagship;

    [[nodiscard]] QString modelId() const { return QString::fromLatin1(model_id); }
};
[[nodiscard]] const std::vector<RecommendedModel> &recommendedModels();
// Exact, case-sensitive match of the key, in table order.
[[nodiscard]] std::vector<RecommendedModel> recommendedModelsFor(const QString &providerCode);

// The vendor a key or base URL points to: Anthropic's key prefix, else the
// first official API host of the table found in the URL. OpenRouter's prefix
// never guesses.
[[nodiscard]] std::optional<QString> guessProvider(const QString &apiKey, const QString &baseUrl);
// True when the model name reads as one that takes images.
[[nodiscard]] bool inferModelCapability(const QString &modelName);

// One ability group of the agent, with what a model must support.
struct AbilityGroup
{
    QString group;
    QString name;
    QString description;
    std::optional<QString> requires_;
    std::optional<QString> platform_model;

    [[nodiscard]] static AbilityGroup fromReader(const JsonReader &r);
};

struct BindingOption
{
    QString id; // empty: Auto
    QString label;
    bool enabled = true;
};

// GET the ability groups; none for any status but 200 or a failure (logged).
QCoro::Task<std::optional<std::vector<AbilityGroup>>> fetchAbilityGroups();

} // namespace corvana
