#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace corvana {

// Process-wide switches set from the selected space's kind at login, cleared by
// the server kill switch and at logout.
class FeatureFlags
{
public:
    [[nodiscard]] static bool isLocalMode();
    [[nodiscard]] static bool isLocalAgent();
    [[nodiscard]] static bool isLocalOcr();
    [[nodiscard]] static bool isLocalRag();
    [[nodiscard]] static bool isSyncEnabled();
    [[nodiscard]] static bool isLocalScreenshotStorage();
    [[nodiscard]] static bool isLocalActionExtract();

    // Each setter logs "[FeatureFlags] name: old → new".
    static void setLocalMode(bool on);
    static void setLocalAgent(bool on);
    static void setLocalOcr(bool on);
    static void setLocalRag(bool on);
    static void setSyncEnabled(bool on);
    static void setLocalScreenshotStorage(bool on);
    static void setLocalActionExtract(bool on);

    // All seven off, silently (the logout reset).
    static void resetAll();
};

enum class UserTier { free, pro, team, enterprise };

[[nodiscard]] QString userTierName(UserTier tier);

class UserTierState
{
public:
    [[nodiscard]] static UserTier current();
    // Logs "[UserTierState] tier changed: old → new".
    static void set(UserTier tier);
    // Back to team without a log line (the logout reset).
    static void reset();
};

[[nodiscard]] bool isPersonalTier(UserTier tier);
// Local records hold only for a personal space with the local switch on.
[[nodiscard]] bool isLocalDataMode();
[[nodiscard]] bool isLocalAgentMode();
// The agent and its connectors run on the device: signed out, or the local
// agent mode of a personal space.
[[nodiscard]] bool shouldUseLocalAgent();

// Keeps the first repository built for one entity until the next reset
// (logout, tenant change), so every caller shares it and the next use after a
// reset builds one for the new mode and tenant.
template<typename Interface>
class RepositoryHolder
{
public:
    using Factory = std::function<std::shared_ptr<Interface>()>;

    explicit RepositoryHolder(Factory factory);
    [[nodiscard]] std::shared_ptr<Interface> get();
    void reset() { m_repository.reset(); }

private:
    Factory m_factory;
    std::shared_ptr<Interface> m_repository;
};

// Every holder registers here so one call empties them all.
class RepositoryRegistry
{
public:
    static void add(std::function<void()> reset);
    static void resetAll();
};

// The logout reset: flags off, tier team, every held repository dropped (the
// tenant database closes in resetRepositoriesAfterLogout, which calls this).
void resetRepositorySingletons();

template<typename Interface>
RepositoryHolder<Interface>::RepositoryHolder(Factory factory)
    : m_factory(std::move(factory))
{
    RepositoryRegistry::add([this] { reset(); });
}

template<typename Interface>
std::shared_ptr<Interface> RepositoryHolder<Interface>::get()
{
    if (!m_repository)
        m_repository = m_factory();
    return m_repository;
}

} // namespace corvana
