#pragma once

#include "app/core/json.h"
#include "tests/support/fake_backend.h"

#include <QString>

namespace corvana::test {

// The cloud-skill routes of the fake backend.
namespace skill_routes {

[[nodiscard]] Json cloudSkillJson(const QString &id, const QString &name, bool enabled,
                                  const QString &command = {});
// GET /api/v1/agent/skills: the array as it is.
void routeCloudSkills(FakeBackend &backend, const Json &skills, int status = 200);
// PATCH /api/v1/agent/skills/<id>: the skill with the sent "enabled".
void routeSetCloudSkillEnabled(FakeBackend &backend, const QString &id, int status = 200);

} // namespace skill_routes
} // namespace corvana::test
