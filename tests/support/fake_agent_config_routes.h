#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QString>

namespace corvana::test {

// Partner, agent-settings and user-model routes of the fake backend, with the
// statuses the service answers: creates 200 or 201, updates 200, a model
// delete 204, a partner delete 200.
namespace agent_config_routes {

[[nodiscard]] Json partnerJson(const QString &id, const QString &name);
[[nodiscard]] Json modelJson(const QString &id, const QString &name, bool enabled = true);

// GET /api/v1/agent/partners: the array as it is.
void routePartners(FakeBackend &backend, const Json &partners, int status = 200);
// GET, PATCH and DELETE of one partner, and its archive/unarchive; the
// answers are `partner` (DELETE: {"ok": true}).
void routePartner(FakeBackend &backend, const Json &partner, int status = 200);
// POST /api/v1/agent/partners (the service answers 201).
void routePartnerCreate(FakeBackend &backend, const Json &answer, int status = 201);
// POST /api/v1/agent/partners/optimize-prompt.
void routeOptimizePrompt(FakeBackend &backend, const Json &answer, int status = 200);
// POST /api/v1/agent/partners/avatar/upload: {"url": url} when the request is
// multipart with a field "file", else 422.
void routeAvatarUpload(FakeBackend &backend, const QString &url, int status = 200);
// POST /api/v1/agent/partners/<id>/touch, the on-device agent's heartbeat.
void routePartnerTouch(FakeBackend &backend, const QString &partnerId, int status = 200);
// GET and PATCH /api/v1/agent/settings.
void routeSettings(FakeBackend &backend, const Json &settings, int status = 200);
void routeSettingsUpdate(FakeBackend &backend, const Json &answer, int status = 200);
inline const QString userModelsPath = QStringLiteral("/api/v1/agent/models/user-models");
inline const QString bindingsPath = QStringLiteral("/api/v1/agent/models/model-bindings");
inline const QString settingsPath = QStringLiteral("/api/v1/agent/settings");
inline const QString partnersPath = QStringLiteral("/api/v1/agent/partners");

// GET of the user models and the bindings: the arrays as they are.
void routeModels(FakeBackend &backend, const Json &models, int status = 200);
void routeBindings(FakeBackend &backend, const Json &bindings, int status = 200);
// POST (201), PUT of one model (200), DELETE of one model (204), its test (200).
void routeModelWrites(FakeBackend &backend, const Json &model);
// PUT of the bindings: {"ok": true}.
void routeBindingSave(FakeBackend &backend, int status = 200);

inline const QString providersPath = QStringLiteral("/api/v1/agent/models/model-providers");
inline const QString abilitiesPath = QStringLiteral("/api/v1/agent/models/model-abilities");
inline const QString advancedPath = QStringLiteral("/api/v1/agent/models/model-bindings/advanced");

// A built-in vendor of the catalogue.
[[nodiscard]] Json providerJson(const QString &code, const QString &name, const QString &baseUrl = {},
                                bool available = true);
[[nodiscard]] Json abilityJson(const QString &group, const QString &name, const char *requires_ = nullptr);
[[nodiscard]] Json advancedJson(const QString &abilityId, const QString &group, const Json &userModelId);
// GET of the vendor catalogue: {"builtin": providers, "custom": []}.
void routeModelProviders(FakeBackend &backend, const Json &builtin, int status = 200);
// GET of the ability groups: the array as it is.
void routeModelAbilities(FakeBackend &backend, const Json &groups, int status = 200);
// GET and PUT of the advanced bindings: {"items": items} (PUT answers the same).
void routeAdvancedBindings(FakeBackend &backend, const Json &items, int status = 200);

} // namespace agent_config_routes
} // namespace corvana::test
