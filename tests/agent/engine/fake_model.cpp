/*
 * Connects a real client to the fake backend under its /v1 base with a fixed key and model, and
 * reads back what that client sent last.
 */
#include "tests/agent/engine/fake_model.h"

#include "app/agent/llm/clients/llm_client.h"
#include "app/agent/llm/clients/llm_route.h"
#include "tests/support/fake_backend.h"
#include "tests/support/fake_llm_routes.h"

namespace corvana::test {

std::shared_ptr<LlmClient> fakeModelClient(const FakeBackend &backend)
{
    return createLlmClient(LlmEndpointConfig{backend.baseUrl() + QStringLiteral("/v1"), QStringLiteral("sk-fake"),
                                             QStringLiteral("fake-model")},
                           QStringLiteral("openai"));
}

Json lastChatBody(const FakeBackend &backend)
{
    const auto requests = backend.requestsTo(llm_routes::chatPath);
    // A body that does not parse gives null too, just like no request at all.
    return requests.isEmpty() ? Json() : json::parse(requests.last().body).value_or(Json());
}

} // namespace corvana::test
