#include "app/account/data_mode.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"

namespace corvana {

namespace {

struct FlagAccess
{
    const char *name;
    bool (*get)();
    void (*set)(bool);
};

// Order of the snapshot.
const FlagAccess kFlags[] = {
    {"isLocalMode", &FeatureFlags::isLocalMode, &FeatureFlags::setLocalMode},
    {"isLocalAgent", &FeatureFlags::isLocalAgent, &FeatureFlags::setLocalAgent},
    {"isLocalOcr", &FeatureFlags::isLocalOcr, &FeatureFlags::setLocalOcr},
    {"isLocalRag", &FeatureFlags::isLocalRag, &FeatureFlags::setLocalRag},
    {"isSyncEnabled", &FeatureFlags::isSyncEnabled, &FeatureFlags::setSyncEnabled},
    {"isLocalScreenshotStorage", &FeatureFlags::isLocalScreenshotStorage, &FeatureFlags::setLocalScreenshotStorage},
    {"isLocalActionExtract", &FeatureFlags::isLocalActionExtract, &FeatureFlags::setLocalActionExtract},
};

void setIfChanged(bool (*get)(), void (*set)(bool), bool on)
{
    if (get() != on)
        set(on);
}

} // namespace

UserTier userTierFromTenantType(const std::optional<QString> &tenantType)
{
    const QString type = tenantType.value_or(QString()).toLower();
    if (type == QStringLiteral("pro"))
        return UserTier::pro;
    if (type == QStringLiteral("team"))
        return UserTier::team;
    if (type == QStringLiteral("enterprise"))
        return UserTier::enterprise;
    return UserTier::free;
}

QString userTierText(UserTier tier)
{
    return QStringLiteral("UserTier.") + userTierName(tier);
}

Json featureFlagsSnapshot()
{
    Json snapshot = Json::object();
    for (const auto &flag : kFlags)
        snapshot[flag.name] = flag.get();
    return snapshot;
}

void TierBootstrap::apply(const std::optional<QString> &tenantType)
{
    const UserTier tier = userTierFromTenantType(tenantType);
    const UserTier old = UserTierState::current();
    UserTierState::set(tier);
    if (isPersonalTier(tier)) {
        setIfChanged(&FeatureFlags::isLocalOcr, &FeatureFlags::setLocalOcr, true);
        setIfChanged(&FeatureFlags::isLocalAgent, &FeatureFlags::setLocalAgent, true);
        setIfChanged(&FeatureFlags::isLocalRag, &FeatureFlags::setLocalRag, true);
        setIfChanged(&FeatureFlags::isSyncEnabled, &FeatureFlags::setSyncEnabled, true);
        setIfChanged(&FeatureFlags::isLocalMode, &FeatureFlags::setLocalMode, true);
        setIfChanged(&FeatureFlags::isLocalScreenshotStorage, &FeatureFlags::setLocalScreenshotStorage, true);
    } else {
        setIfChanged(&FeatureFlags::isLocalMode, &FeatureFlags::setLocalMode, false);
        setIfChanged(&FeatureFlags::isLocalAgent, &FeatureFlags::setLocalAgent, false);
        setIfChanged(&FeatureFlags::isLocalOcr, &FeatureFlags::setLocalOcr, false);
        setIfChanged(&FeatureFlags::isLocalRag, &FeatureFlags::setLocalRag, false);
        setIfChanged(&FeatureFlags::isSyncEnabled, &FeatureFlags::setSyncEnabled, false);
        setIfChanged(&FeatureFlags::isLocalScreenshotStorage, &FeatureFlags::setLocalScreenshotStorage, false);
    }
    if (tier != old)
        Logger::info(QStringLiteral("TierBootstrap: tier ") + userTierName(old) + QStringLiteral(" → ")
                         + userTierName(tier),
                     QStringLiteral("LocalFirst"), featureFlagsSnapshot());
}

QCoro::Task<bool> fetchLocalFirstEnabled()
{
    try {
        HttpRequest request;
        request.path = QStringLiteral("/api/v1/app/feature-flags");
        request.connectTimeout = std::chrono::seconds(3);
        request.receiveTimeout = std::chrono::seconds(3);
        const HttpResponse response = co_await ApiClient::instance().fetch(std::move(request));
        if (!response.data.is_null() && !response.data.is_object())
            throw FormatError("feature flags answer is not an object");
        if (response.data.is_object()) {
            const auto it = response.data.find("local_first_enabled");
            if (it != response.data.end() && it->is_boolean() && !it->get<bool>())
                co_return false;
        }
    } catch (...) {
        Logger::debug(QStringLiteral("kill-switch 拉取失败，保持 tier 矩阵: ") + describeException(std::current_exception()));
    }
    co_return true;
}

void applyKillSwitch(bool localFirstEnabled)
{
    if (localFirstEnabled || !FeatureFlags::isLocalMode())
        return;
    FeatureFlags::resetAll();
    Json data = Json::object();
    data["hint"] = "Admin 将 SystemConfig(feature_flags).local_first_enabled 置 true 即恢复";
    Logger::warning(QStringLiteral("kill-switch 生效：local_first_enabled=false，已全局回退云模式"),
                    QStringLiteral("KillSwitch"), data);
}

QCoro::Task<bool> applyTierAndKillSwitch(QCoro::Task<bool> killSwitch, std::function<bool()> stillCurrent)
{
    TierBootstrap::apply(ApiClient::instance().session().tenantType);
    const bool enabled = co_await killSwitch;
    if (!stillCurrent || stillCurrent())
        applyKillSwitch(enabled);
    co_return enabled;
}

bool isPersonalSpace()
{
    return ApiClient::instance().session().ownershipType == QStringLiteral("personal");
}

bool isOwnerOrAdmin()
{
    const auto &role = ApiClient::instance().session().role;
    return isPersonalSpace() || role == QStringLiteral("owner") || role == QStringLiteral("admin");
}

bool canManageSharedResources()
{
    return !ApiClient::instance().isLoggedIn() || isOwnerOrAdmin();
}

} // namespace corvana
