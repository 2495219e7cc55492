#include "app/core/feature_flags.h"

#include "app/core/api_client.h"
#include "app/core/logger.h"
#include "app/core/mode_changes.h"
#include "app/core/revision_notifier.h"

#include <array>
#include <utility>

namespace corvana {

namespace {

enum Flag { localMode, localAgent, localOcr, localRag, syncEnabled, localScreenshotStorage, localActionExtract, flagCount };

struct FlagState
{
    std::array<bool, flagCount> values{};
    UserTier tier = UserTier::team;
    std::vector<std::function<void()>> holders;
};

FlagState &state()
{
    static FlagState s;
    return s;
}

const char *flagName(Flag flag)
{
    static const char *names[] = {"isLocalMode", "isLocalAgent", "isLocalOcr", "isLocalRag",
                                  "isSyncEnabled", "isLocalScreenshotStorage", "isLocalActionExtract"};
    return names[flag];
}

QString boolText(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

void setFlag(Flag flag, bool on)
{
    bool &value = state().values[flag];
    const bool old = value;
    value = on;
    Logger::info(QStringLiteral("[FeatureFlags] ") + QLatin1String(flagName(flag)) + QStringLiteral(": ")
                 + boolText(old) + QStringLiteral(" → ") + boolText(on));
    if (old != on)
        modeChanged().bump();
}

} // namespace

bool FeatureFlags::isLocalMode() { return state().values[localMode]; }
bool FeatureFlags::isLocalAgent() { return state().values[localAgent]; }
bool FeatureFlags::isLocalOcr() { return state().values[localOcr]; }
bool FeatureFlags::isLocalRag() { return state().values[localRag]; }
bool FeatureFlags::isSyncEnabled() { return state().values[syncEnabled]; }
bool FeatureFlags::isLocalScreenshotStorage() { return state().values[localScreenshotStorage]; }
bool FeatureFlags::isLocalActionExtract() { return state().values[localActionExtract]; }

void FeatureFlags::setLocalMode(bool on) { setFlag(localMode, on); }
void FeatureFlags::setLocalAgent(bool on) { setFlag(localAgent, on); }
void FeatureFlags::setLocalOcr(bool on) { setFlag(localOcr, on); }
void FeatureFlags::setLocalRag(bool on) { setFlag(localRag, on); }
void FeatureFlags::setSyncEnabled(bool on) { setFlag(syncEnabled, on); }
void FeatureFlags::setLocalScreenshotStorage(bool on) { setFlag(localScreenshotStorage, on); }
void FeatureFlags::setLocalActionExtract(bool on) { setFlag(localActionExtract, on); }

void FeatureFlags::resetAll()
{
    state().values.fill(false);
}

QString userTierName(UserTier tier)
{
    switch (tier) {
    case UserTier::free: return QStringLiteral("free");
    case UserTier::pro: return QStringLiteral("pro");
    case UserTier::team: return QStringLiteral("team");
    case UserTier::enterprise: return QStringLiteral("enterprise");
    }
    return {};
}

UserTier UserTierState::current()
{
    return state().tier;
}

void UserTierState::set(UserTier tier)
{
    const UserTier old = state().tier;
    state().tier = tier;
    Logger::info(QStringLiteral("[UserTierState] tier changed: ") + userTierName(old) + QStringLiteral(" → ")
                 + userTierName(tier));
    if (old != tier)
        modeChanged().bump();
}

void UserTierState::reset()
{
    const UserTier old = std::exchange(state().tier, UserTier::team);
    if (old != UserTier::team)
        modeChanged().bump();
}

RevisionNotifier &modeChanged()
{
    static RevisionNotifier notifier;
    return notifier;
}

namespace {

struct SpaceApplyState
{
    bool held = false;
    RevisionNotifier applied;
};

SpaceApplyState &spaceApplyState()
{
    static SpaceApplyState s;
    return s;
}

} // namespace

void holdLoadsUntilSpaceApplied()
{
    spaceApplyState().held = true;
}

void markSpaceApplied()
{
    SpaceApplyState &s = spaceApplyState();
    if (std::exchange(s.held, false))
        s.applied.bump();
}

bool isSpaceApplied()
{
    return !spaceApplyState().held;
}

void whenSpaceApplied(QObject *context, std::function<void()> load)
{
    SpaceApplyState &s = spaceApplyState();
    if (!s.held) {
        load();
        return;
    }
    QObject::connect(&s.applied, &RevisionNotifier::changed, context, [load = std::move(load)] { load(); },
                     Qt::SingleShotConnection);
}

bool isPersonalTier(UserTier tier)
{
    return tier == UserTier::free || tier == UserTier::pro;
}

bool isLocalDataMode()
{
    return FeatureFlags::isLocalMode() && isPersonalTier(UserTierState::current());
}

bool isLocalAgentMode()
{
    return FeatureFlags::isLocalAgent() && isPersonalTier(UserTierState::current());
}

bool shouldUseLocalAgent()
{
    return !ApiClient::instance().isLoggedIn() || isLocalAgentMode();
}

void RepositoryRegistry::add(std::function<void()> reset)
{
    state().holders.push_back(std::move(reset));
}

void RepositoryRegistry::resetAll()
{
    for (const auto &reset : state().holders)
        reset();
}

void resetRepositorySingletons()
{
    FeatureFlags::resetAll();
    UserTierState::reset();
    RepositoryRegistry::resetAll();
}

} // namespace corvana
