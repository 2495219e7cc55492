#pragma once

#include "app/core/json.h"

#include <memory>

namespace corvana {

// A JSON value that never changes once made, shared by its copies: a large
// value handed on at every call (the tool definitions of each model step) is
// then copied once rather than at each hand-over. Empty: null.
class SharedJson
{
public:
    SharedJson() = default;
    SharedJson(Json value) // NOLINT(google-explicit-constructor): taken where a Json was
        : m_value(std::make_shared<const Json>(std::move(value)))
    {
    }

    [[nodiscard]] const Json &get() const { return m_value ? *m_value : null(); }
    operator const Json &() const { return get(); } // NOLINT(google-explicit-constructor)
    const Json *operator->() const { return &get(); }

    friend bool operator==(const SharedJson &a, const SharedJson &b)
    {
        return a.m_value == b.m_value || a.get() == b.get();
    }

private:
    static const Json &null()
    {
        static const Json none;
        return none;
    }

    std::shared_ptr<const Json> m_value;
};

} // namespace corvana
