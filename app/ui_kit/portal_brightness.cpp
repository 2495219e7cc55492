/*
 * Decides between dark and light from the colour scheme the desktop portal reports over the
 * session bus, with the palette as fallback. The constructor subscribes to changes and then sends
 * one asynchronous read. Both answers pass through schemeFromVariant() into apply(), which stores
 * the scheme and signals only when the outcome of isDark() flips.
 */
#include "app/ui_kit/portal_brightness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>

namespace corvana {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
} // namespace

// Null without a GUI application. That return comes before the static is initialised, so a later
// call can still create the object. The application owns it, so the pointer must not be used after
// the application is gone.
PlatformBrightness *PlatformBrightness::system()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    static PortalBrightness *brightness = new PortalBrightness(QCoreApplication::instance());
    return brightness;
}

PortalBrightness::PortalBrightness(QObject *parent)
    : PlatformBrightness(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the scheme stays empty and the palette decides.
    if (!bus.isConnected())
        return;
    // Subscribing before the read leaves no gap in which a change could go unnoticed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    // Asynchronous: a missing portal must not hold up start-up.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    // With this object as context, the handler does not run once the object is destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QVariant> reply = *w;
        if (reply.isError())
            return; // no portal: the palette fallback stays
        apply(schemeFromVariant(reply.value()));
    });
}

bool PortalBrightness::isDark() const
{
    if (m_scheme == 1u)
        return true;
    if (m_scheme == 2u)
        return false;
    return paletteLooksDark();
}

std::optional<uint> PortalBrightness::schemeFromVariant(const QVariant &value)
{
    // Each pass peels one wrapper, up to four. A 1 inside two QDBusVariants takes two passes, and
    // the third finds a plain value and stops. With a fifth wrapper the conversion below fails and
    // the result is nullopt.
    QVariant v = value;
    // Read() wraps the value in a variant inside a variant.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.metaType() == QMetaType::fromType<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
            continue;
        }
        if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
            continue;
        }
        break;
    }
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    // A number above 2 counts as no answer, so 3 falls back to the palette just as a failed
    // conversion does.
    if (!ok || scheme > 2)
        return std::nullopt;
    return scheme;
}

void PortalBrightness::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    if (ns != kNamespace || key != kKey)
        return;
    apply(schemeFromVariant(value.variant()));
}

void PortalBrightness::apply(std::optional<uint> scheme)
{
    // Must be read before m_scheme changes. On a dark palette, going from no answer to 1 stays
    // dark and emits nothing, while going to 2 emits.
    const bool wasDark = isDark();
    m_scheme = scheme;
    if (isDark() != wasDark)
        Q_EMIT brightnessChanged();
}

bool PortalBrightness::paletteLooksDark()
{
    // There is no palette to ask without a GUI application; dark is the default then.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace corvana

#include "moc_portal_brightness.cpp"
