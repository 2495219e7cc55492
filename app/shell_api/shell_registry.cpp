/*
 * Stores the functions that areas register and runs or hands them out when the shell asks.
 * Sections, steps and slots sit in arrays indexed by their enum value, routes in lists searched by
 * name, notification targets in a map keyed by type. Start and logout steps run one after another
 * in table order, whatever order they were registered in, and an exception from one does not stop
 * the next.
 */
#include "app/shell_api/shell_registry.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"

namespace corvana {

bool isMcpOAuthCallback(const QUrl &uri)
{
    if (uri.scheme().toLower() != QStringLiteral("corvana"))
        return false;
    // Written with two slashes after the scheme's colon, the callback name parses as the host;
    // with one or three it lands in the path, with a leading slash.
    return uri.host().toLower() == QStringLiteral("mcp-oauth-callback")
        || uri.path().toLower() == QStringLiteral("/mcp-oauth-callback");
}

namespace {

const QString kTag = QStringLiteral("ShellRegistry");

QString text(const char16_t *value)
{
    return QString::fromUtf16(value);
}

// noteUnsetSlot() indexes the table by enum value, so a row out of place would log another slot's
// name. The check stops the build instead.
constexpr bool slotTableInOrder()
{
    for (int i = 0; i < areaSlotCount; ++i) {
        if (areaSlotIndex(areaSlotTable[std::size_t(i)].slot) != std::size_t(i))
            return false;
    }
    return true;
}
static_assert(slotTableInOrder(), "areaSlotTable lists the slots in enum order");

} // namespace

QString sectionLabel(SectionId id)
{
    return text(sectionInfo(id).label);
}

QString sectionPageName(SectionId id)
{
    return text(sectionInfo(id).pageName);
}

QString sectionIdentity(SectionId id, int version)
{
    const SectionInfo &info = sectionInfo(id);
    const QString identity = QString::fromLatin1(info.identity);
    return info.keepsIdentity ? identity : identity + QString::number(version);
}

ShellRegistry &ShellRegistry::instance()
{
    static ShellRegistry registry;
    return registry;
}

void ShellRegistry::setSectionBuilder(SectionId section, SectionBuilder builder)
{
    m_sections[static_cast<std::size_t>(section)] = std::move(builder);
}

SectionPage *ShellRegistry::buildSection(SectionId section, const QString &identity) const
{
    const auto &build = m_sections[static_cast<std::size_t>(section)];
    return build ? build(identity) : nullptr;
}

void ShellRegistry::addRoute(NamedRoute route)
{
    // Names are unique across groups: adding a page route removes an auth route of the same name.
    // The removal comes before the move because the predicate reads route.name.
    m_routes.removeIf([&](const NamedRoute &entry) { return entry.name == route.name; });
    m_routes.append(std::move(route));
}

// The pointer refers into the list, so use it before routes are added or the registry is reset.
const NamedRoute *ShellRegistry::route(const QString &name, RouteGroup group) const
{
    for (const NamedRoute &entry : m_routes) {
        if (entry.name == name && entry.group == group)
            return &entry;
    }
    return nullptr;
}

void ShellRegistry::addSectionRoute(SectionRoute route)
{
    m_sectionRoutes.removeIf([&](const SectionRoute &entry) { return entry.name == route.name; });
    m_sectionRoutes.append(std::move(route));
}

const SectionRoute *ShellRegistry::sectionRoute(const QString &name) const
{
    for (const SectionRoute &entry : m_sectionRoutes) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

void ShellRegistry::setStartStep(StartStep step, StartStepRun run)
{
    m_startSteps[static_cast<std::size_t>(step)] = std::move(run);
}

bool ShellRegistry::hasStartStep(StartStep step) const
{
    return bool(m_startSteps[static_cast<std::size_t>(step)]);
}

// With signedIn false, the signIn phase runs only notificationPoller and updaterSetUp. goOn is
// asked before each step that passes the filter, so a step already running is finished, not
// interrupted.
QCoro::Task<> ShellRegistry::runStartSteps(StepPhase phase, bool signedIn, std::function<bool()> goOn) const
{
    for (const StartStepInfo &info : startStepTable) {
        if (info.phase != phase || (info.onlySignedIn && !signedIn))
            continue;
        if (goOn && !goOn())
            co_return;
        const QString operation = text(info.operation);
        // A copy: a step may register again while it runs.
        const StartStepRun run = m_startSteps[static_cast<std::size_t>(info.step)];
        if (!run) {
            Logger::info(QStringLiteral("启动步骤未注册，跳过: ") + operation, kTag);
            continue;
        }
        try {
            auto running = run(signedIn);
            co_await running;
        } catch (...) {
            logOperationError(std::current_exception(), operation);
        }
    }
}

void ShellRegistry::setLogoutStep(LogoutStep step, LogoutStepRun run)
{
    m_logoutSteps[static_cast<std::size_t>(step)] = std::move(run);
}

QCoro::Task<> ShellRegistry::runLogoutSteps() const
{
    for (const LogoutStepInfo &info : logoutStepTable) {
        // The copy stays in the coroutine's frame, so the function survives being replaced while
        // its task is suspended.
        const LogoutStepRun run = m_logoutSteps[static_cast<std::size_t>(info.step)];
        if (!run)
            continue;
        try {
            auto running = run();
            co_await running;
        } catch (...) {
            Logger::warning(text(info.failure) + describeException(std::current_exception()), text(info.tag));
        }
    }
}

void ShellRegistry::setNotificationTarget(const QString &type, NotificationOpens opens, NotificationTarget target)
{
    m_notificationTargets[type] = RegisteredTarget{std::move(opens), std::move(target)};
}

NotificationRouting ShellRegistry::routeNotification(ShellServices &shell, const NotificationTap &tap) const
{
    const auto found = m_notificationTargets.find(tap.type);
    if (found == m_notificationTargets.end() || !found->second.run)
        return NotificationRouting::noTarget;
    // Checked before the target runs, so an unavailable destination has no side effects.
    if (!isRegistered(found->second.opens))
        return NotificationRouting::unavailable;
    found->second.run(shell, tap);
    return NotificationRouting::routed;
}

// Section and route are checked independently: if both are given, both must be registered, and if
// neither is, the answer is true.
bool ShellRegistry::isRegistered(const NotificationOpens &opens) const
{
    if (opens.section && !m_sections[static_cast<std::size_t>(*opens.section)])
        return false;
    if (!opens.route.isEmpty() && !route(opens.route, RouteGroup::page) && !route(opens.route, RouteGroup::auth)
        && !sectionRoute(opens.route))
        return false;
    return true;
}

void ShellRegistry::noteUnsetSlot(AreaSlot slot) const
{
    // A reference, so setting it below marks the slot itself. setSlot() leaves the mark alone, so
    // a slot that is set and later emptied does not log again until reset().
    bool &logged = m_unsetSlotLogged[areaSlotIndex(slot)];
    if (logged)
        return;
    logged = true;
    Logger::info(QStringLiteral("插槽未注册: ") + text(areaSlotTable[areaSlotIndex(slot)].name), kTag);
}

// The object stays in place, so references from instance() remain valid, while pointers from
// route() and sectionRoute() do not.
void ShellRegistry::reset()
{
    *this = ShellRegistry{};
}

} // namespace corvana
