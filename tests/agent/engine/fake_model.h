#pragma once

#include "app/core/json.h"

#include <memory>

namespace corvana {
class LlmClient;
}

namespace corvana::test {

class FakeBackend;

// A chat-completions client of the fake provider on this backend.
[[nodiscard]] std::shared_ptr<LlmClient> fakeModelClient(const FakeBackend &backend);
// The body of the last chat request the backend received; null when none came.
[[nodiscard]] Json lastChatBody(const FakeBackend &backend);

} // namespace corvana::test
