#pragma once

#include <QtGlobal>

namespace corvana {

namespace detail {
inline quint64 &agentConfigRevisionCounter()
{
    static quint64 revision = 0;
    return revision;
}
} // namespace detail

// Raised after every saved change the on-device agent builds its setup from
// (tool list, prompt, limits); the engine rebuilds when it differs from the
// value it cached. Lives for the process; UI thread only.
[[nodiscard]] inline quint64 agentConfigRevision()
{
    return detail::agentConfigRevisionCounter();
}

inline void raiseAgentConfigRevision()
{
    ++detail::agentConfigRevisionCounter();
}

} // namespace corvana
