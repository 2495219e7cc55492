/*
 * Answers hit-test and scroll questions with blocking D-Bus requests on a connection of its own to
 * the accessibility bus. The constructor asks the session bus for that bus's address and connects
 * once; element queries then go through call(), which turns a missing connection, an error or a
 * timeout into nullopt for the helpers to pass on. elementAtPoint builds on applicationElement and
 * walks down, while pointValue and setPointValue both find their bars through scrollBars. No
 * element or value is cached, so one query can cost many round trips, each with its own timeout.
 */
#include "host/long_capture/atspi_accessibility.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

#include <cmath>

namespace corvana::host {

namespace {

// A hit test or an attribute read the target cannot answer quickly is "not
// available": the capture falls back to wheel input instead of hanging.
constexpr int kAtspiTimeoutMs = 800;
// Ends the hit-test descent when elements keep naming new ones, as in a cycle A, B, A, which the
// self-answer check in elementAtPoint does not catch.
constexpr int kDescendLimit = 64;
// Applies to each level separately: 16 children, and 16 more in each container opened, so at most
// 16 + 256 are looked at.
constexpr int kBarSearchChildren = 16;

const QString kAccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponentInterface = QStringLiteral("org.a11y.atspi.Component");
const QString kValueInterface = QStringLiteral("org.a11y.atspi.Value");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");

// AtspiRole values used here.
constexpr quint32 kRoleFiller = 20;
constexpr quint32 kRolePanel = 39;
constexpr quint32 kRoleScrollBar = 48;
constexpr quint32 kRoleScrollPane = 49;
constexpr quint32 kRoleDocumentFrame = 82;
constexpr quint32 kRoleDocumentWeb = 95;
constexpr quint32 kCoordTypeScreen = 0;

// Reads one (service, path) structure. The cursor moves past it even when the answer is nullopt,
// which is what lets the array loops skip a null reference and still reach the end.
std::optional<AccessibleElement> readReference(const QDBusArgument &argument)
{
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    // AT-SPI names "no object" with the null path rather than with an error, so it has to be
    // filtered here.
    if (service.isEmpty() || path.path().isEmpty() || path.path() == kNullPath)
        return std::nullopt;
    return AccessibleElement{service, path.path()};
}

// QtDBus hands over a structure it has no registered type for as a QDBusArgument still to be read;
// a value of another kind gives nullopt.
std::optional<AccessibleElement> referenceFrom(const QVariant &value)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    return readReference(value.value<QDBusArgument>());
}

// Unwraps the variant a Properties.Get answers.
QVariant plainValue(const QVariant &value)
{
    // Removes one layer only; a value that is not wrapped passes through unchanged.
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// QtDBus keeps connections in a process-wide table by name, so the UUID stops two instances from
// sharing one and closing it under each other. Each early return leaves m_connected false, and
// call() then answers nullopt.
AtspiAccessibility::AtspiAccessibility(Wait wait)
    : m_connectionName(QStringLiteral("corvana-atspi-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_mode(wait == Wait::withGui ? QDBus::BlockWithGui : QDBus::Block)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return;
    const QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    // Blocks plainly whatever the wait mode; m_mode takes effect in call() only.
    const QDBusMessage reply = session.call(request, QDBus::Block, kAtspiTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        return;
    m_connected = QDBusConnection::connectToBus(address, m_connectionName).isConnected();
}

// A connection opened by name stays open in QtDBus until it is disconnected by that name;
// destroying QDBusConnection objects does not close it.
AtspiAccessibility::~AtspiAccessibility()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// Needs no instance, as it asks on the session bus. False also covers no session bus, an error
// reply and a timeout.
bool AtspiAccessibility::isEnabled()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return false;
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), kPropertiesInterface, QStringLiteral("Get"));
    request << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = session.call(request, QDBus::Block, kAtspiTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get wraps its result in a variant; toBool on the wrapper itself would give false even for a
    // true value.
    return plainValue(reply.arguments().constFirst()).toBool();
}

// A successful reply without arguments is an empty list, not nullopt, so callers test both before
// they take constFirst().
std::optional<QList<QVariant>> AtspiAccessibility::call(const AccessibleElement &element, const QString &interface,
                                                        const QString &method, const QList<QVariant> &arguments)
{
    if (!m_connected)
        return std::nullopt;
    QDBusMessage request = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    request.setArguments(arguments);
    // Looks up the connection the constructor opened. With BlockWithGui the event loop runs inside
    // this call, so other handlers of this process may run before it returns.
    const QDBusMessage reply = QDBusConnection(m_connectionName).call(request, m_mode, kAtspiTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments();
}

std::optional<QVariant> AtspiAccessibility::property(const AccessibleElement &element, const QString &interface,
                                                     const QString &name)
{
    const auto reply = call(element, kPropertiesInterface, QStringLiteral("Get"), {interface, name});
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return plainValue(reply->constFirst());
}

// Asks the bus daemon for the process id behind each registered application and takes the first
// match. The answer carries the application's root path, not the path the registry listed.
std::optional<AccessibleElement> AtspiAccessibility::applicationElement(qint64 pid)
{
    const auto reply = call({kRegistryService, kRootPath}, kAccessibleInterface, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty() || !reply->constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    QList<AccessibleElement> applications;
    const QDBusArgument list = reply->constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        if (auto application = readReference(list))
            applications.append(*application);
    }
    list.endArray();
    for (const AccessibleElement &application : std::as_const(applications)) {
        const auto owner = call({QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                                {application.service});
        // The id arrives as an unsigned 32-bit number and is widened before the comparison, so a
        // negative pid matches nothing.
        if (owner && !owner->isEmpty() && qint64(owner->constFirst().toUInt()) == pid)
            return AccessibleElement{application.service, kRootPath};
    }
    return std::nullopt;
}

// Picks the first frame, in the application's own order, whose extents hold the point, then
// descends from it. Without such a frame the loop does not start and the answer is nullopt.
std::optional<AccessibleElement> AtspiAccessibility::elementAtPoint(QPointF screenPoint, qint64 pid)
{
    const auto application = applicationElement(pid);
    if (!application)
        return std::nullopt;
    // AT-SPI takes whole pixels; toPoint rounds to the nearest, so 10.6 becomes 11.
    const QPoint point = screenPoint.toPoint();
    // The frame under the point, then its deepest child there: AT-SPI's hit
    // test answers one level at a time.
    std::optional<AccessibleElement> current;
    for (const AccessibleElement &frame : children(*application).value_or(QList<AccessibleElement>())) {
        const auto frameExtents = extents(frame);
        if (frameExtents && frameExtents->contains(point)) {
            current = frame;
            break;
        }
    }
    for (int level = 0; current && level < kDescendLimit; ++level) {
        const auto reply = call(*current, kComponentInterface, QStringLiteral("GetAccessibleAtPoint"),
                                {point.x(), point.y(), kCoordTypeScreen});
        // A failure part of the way down keeps the last element reached: frame, panel, then an
        // error answers the panel.
        if (!reply || reply->isEmpty())
            break;
        const auto child = referenceFrom(reply->constFirst());
        // An element that names itself has nothing deeper at the point; going on would repeat the
        // same call up to the limit.
        if (!child || *child == *current)
            break;
        current = child;
    }
    return current;
}

std::optional<AccessibleElement> AtspiAccessibility::parent(const AccessibleElement &element)
{
    const auto value = property(element, kAccessibleInterface, QStringLiteral("Parent"));
    if (!value)
        return std::nullopt;
    auto up = referenceFrom(*value);
    // The registry's desktop is no part of any window.
    if (up && up->service == kRegistryService)
        return std::nullopt;
    return up;
}

std::optional<quint32> AtspiAccessibility::atspiRole(const AccessibleElement &element)
{
    const auto reply = call(element, kAccessibleInterface, QStringLiteral("GetRole"));
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return reply->constFirst().toUInt();
}

// Translates the role number into the names the tracker compares. Others keep their number, so a
// panel gives "atspi-role-39": a known role that matches none of those names, unlike nullopt for a
// failed query.
std::optional<QString> AtspiAccessibility::role(const AccessibleElement &element)
{
    const auto value = atspiRole(element);
    if (!value)
        return std::nullopt;
    switch (*value) {
    case kRoleScrollPane:
        return QStringLiteral("AXScrollArea");
    case kRoleDocumentWeb:
    case kRoleDocumentFrame:
        return QStringLiteral("AXWebArea");
    case kRoleScrollBar:
        return QStringLiteral("AXScrollBar");
    default:
        return QStringLiteral("atspi-role-%1").arg(*value);
    }
}

// An element without children gives an empty list, a failed call nullopt. Null references are
// dropped, so a position in this list need not be the toolkit's child index.
std::optional<QList<AccessibleElement>> AtspiAccessibility::children(const AccessibleElement &element)
{
    const auto reply = call(element, kAccessibleInterface, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty() || !reply->constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    QList<AccessibleElement> list;
    const QDBusArgument array = reply->constFirst().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        if (auto child = readReference(array))
            list.append(*child);
    }
    array.endArray();
    return list;
}

std::optional<QRect> AtspiAccessibility::extents(const AccessibleElement &element)
{
    const auto reply = call(element, kComponentInterface, QStringLiteral("GetExtents"), {kCoordTypeScreen});
    if (!reply || reply->isEmpty() || !reply->constFirst().canConvert<QDBusArgument>())
        return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    const QDBusArgument box = reply->constFirst().value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

// The ok flag keeps a reply that is not a number apart from a real 0.0.
std::optional<double> AtspiAccessibility::doubleProperty(const AccessibleElement &element, const QString &name)
{
    const auto value = property(element, kValueInterface, name);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double number = value->toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// The first bar found for a direction keeps its slot. A box of 15 by 600 goes to vertical, 600 by
// 15 to horizontal, and a square one to vertical.
void AtspiAccessibility::noteBar(const AccessibleElement &bar, Bars &bars)
{
    // A bar taller than wide scrolls vertically.
    const auto box = extents(bar);
    if (!box)
        return;
    auto &slot = box->height() >= box->width() ? bars.vertical : bars.horizontal;
    if (!slot)
        slot = bar;
}

AtspiAccessibility::Bars AtspiAccessibility::scrollBars(const AccessibleElement &element)
{
    Bars bars;
    // Comparing an optional with a number is false when it is empty, so a role that could not be
    // read counts as "not a scroll bar". A bar given directly fills only its own direction.
    if (atspiRole(element) == kRoleScrollBar) {
        noteBar(element, bars);
        return bars;
    }
    // Qt keeps a scroll area's bars one level down, in containers (fillers or
    // panels); only those are opened, so a long list costs one level.
    const QList<AccessibleElement> level = children(element).value_or(QList<AccessibleElement>());
    for (qsizetype i = 0; i < std::min<qsizetype>(level.size(), kBarSearchChildren); ++i) {
        const AccessibleElement &child = level.at(i);
        const auto childRole = atspiRole(child);
        if (childRole == kRoleScrollBar) {
            noteBar(child, bars);
        } else if (childRole == kRoleFiller || childRole == kRolePanel) {
            const QList<AccessibleElement> inner = children(child).value_or(QList<AccessibleElement>());
            for (qsizetype j = 0; j < std::min<qsizetype>(inner.size(), kBarSearchChildren); ++j) {
                if (atspiRole(inner.at(j)) == kRoleScrollBar)
                    noteBar(inner.at(j), bars);
            }
        }
        // Each further child costs at least one more round trip, so the search stops once both
        // directions are filled.
        if (bars.vertical && bars.horizontal)
            break;
    }
    return bars;
}

// For "AXValue", x is the horizontal bar and y the vertical one. With only a vertical bar at 120
// the point is (NaN, 120); with neither readable it is nullopt, so callers need not test for a
// point of two NaNs.
std::optional<QPointF> AtspiAccessibility::pointValue(const AccessibleElement &element, const QString &attribute)
{
    if (attribute == QLatin1String("AXPosition")) {
        const auto box = extents(element);
        return box ? std::optional<QPointF>(QPointF(box->topLeft())) : std::nullopt;
    }
    if (attribute != QLatin1String("AXValue"))
        return std::nullopt;
    const Bars bars = scrollBars(element);
    const auto read = [this](const std::optional<AccessibleElement> &bar) {
        const auto value = bar ? doubleProperty(*bar, QStringLiteral("CurrentValue")) : std::nullopt;
        return value.value_or(std::nan(""));
    };
    const QPointF point(read(bars.horizontal), read(bars.vertical));
    if (std::isnan(point.x()) && std::isnan(point.y()))
        return std::nullopt;
    return point;
}

// A direction with no bar or a NaN target is skipped and counts as done, so a point read by
// pointValue can be written back with one coordinate changed. Writing (NaN, 240) moves the
// vertical bar alone.
bool AtspiAccessibility::setPointValue(const AccessibleElement &element, const QString &attribute, QPointF value)
{
    if (attribute != QLatin1String("AXValue"))
        return false;
    const Bars bars = scrollBars(element);
    bool anySet = false;
    const auto set = [&](const std::optional<AccessibleElement> &bar, double target) {
        if (!bar || std::isnan(target))
            return true;
        // Held within the bar's range: past the end the toolkit refuses or clamps
        // on its own, and the measured move must stay honest.
        const auto maximum = doubleProperty(*bar, QStringLiteral("MaximumValue"));
        const auto minimum = doubleProperty(*bar, QStringLiteral("MinimumValue"));
        // A limit that cannot be read is not applied. With a range of 0 to 900, a target of 950 is
        // written as 900.
        if (maximum)
            target = std::min(target, *maximum);
        if (minimum)
            target = std::max(target, *minimum);
        // Properties.Set expects a variant as its third argument; the QDBusVariant makes QtDBus
        // send one instead of a bare double.
        const auto reply = call(*bar, kPropertiesInterface, QStringLiteral("Set"),
                                {kValueInterface, QStringLiteral("CurrentValue"),
                                 QVariant::fromValue(QDBusVariant(QVariant(target)))});
        // A reply means the request was accepted, not how far the bar moved; that takes a fresh
        // read.
        anySet = anySet || reply.has_value();
        return reply.has_value();
    };
    // Both results are stored before they are combined, so a refused horizontal write does not
    // keep the vertical one from being tried.
    const bool horizontalSet = set(bars.horizontal, value.x());
    const bool verticalSet = set(bars.vertical, value.y());
    // Without anySet, an element with no bars would report success, since both skipped directions
    // return true.
    return anySet && horizontalSet && verticalSet;
}

bool AtspiAccessibility::performAction(const AccessibleElement &, const QString &)
{
    // AT-SPI has no page or line scroll actions.
    return false;
}

} // namespace corvana::host
