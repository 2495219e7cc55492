#include "host/x11/x11_global_hotkey.h"

#include "host/x11/x11_connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace corvana::host {

namespace {

constexpr xcb_keysym_t kKeysymE = 0x0065;       // XK_e
constexpr xcb_keysym_t kKeysymNumLock = 0xff7f; // XK_Num_Lock
constexpr quint16 kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
constexpr quint16 kModifierBits = 0xff; // the button bits of a key's state are no modifiers

QString xErrorName(int code)
{
    switch (code) {
    case 10:
        return QStringLiteral("BadAccess");
    case 2:
        return QStringLiteral("BadValue");
    case 3:
        return QStringLiteral("BadWindow");
    default:
        return QStringLiteral("X error");
    }
}

// The modifier bit NumLock sits on (Mod2 on most keymaps, but the map says).
quint16 numLockMask(xcb_connection_t *connection, xcb_key_symbols_t *symbols)
{
    xcb_keycode_t *numLock = xcb_key_symbols_get_keycode(symbols, kKeysymNumLock);
    if (!numLock)
        return 0;
    quint16 mask = 0;
    xcb_get_modifier_mapping_reply_t *map =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (map) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
        const int perModifier = map->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier && !mask; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t *n = numLock; code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code) {
                        mask = quint16(1u << modifier);
                        break;
                    }
                }
            }
        }
        std::free(map);
    }
    std::free(numLock);
    return mask;
}

} // namespace

struct X11GlobalHotkey::Grab
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t keycode = 0;
    quint16 lockMasks = XCB_MOD_MASK_LOCK;
    QList<quint16> modifiers;
    bool filterInstalled = false;

    void ungrabAll()
    {
        for (const quint16 modifier : std::as_const(modifiers))
            xcb_ungrab_key(connection, keycode, root, modifier);
        modifiers.clear();
        xcb_flush(connection);
    }
};

X11GlobalHotkey::X11GlobalHotkey(std::function<void()> onPressed)
    : m_onPressed(std::move(onPressed))
{
}

X11GlobalHotkey::~X11GlobalHotkey()
{
    if (!m_grab)
        return;
    if (m_grab->filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_grab->ungrabAll();
}

bool X11GlobalHotkey::isRegistered() const
{
    return m_grab && !m_grab->modifiers.isEmpty();
}

QList<quint16> X11GlobalHotkey::grabbedModifiers() const
{
    return m_grab ? m_grab->modifiers : QList<quint16>{};
}

X11GlobalHotkey::Result X11GlobalHotkey::registerHotKey()
{
    if (isRegistered())
        return {Outcome::registered, 0, {}};
    xcb_connection_t *connection = qtConnection();
    if (!connection || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return {Outcome::notX11, 0, QGuiApplication::platformName()};
    auto grab = std::make_unique<Grab>();
    grab->connection = connection;
    const xcb_setup_t *setup = xcb_get_setup(grab->connection);
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(setup);
    if (!roots.rem)
        return {Outcome::failed, 0, QStringLiteral("no root window")};
    grab->root = roots.data->root;

    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(grab->connection);
    if (!symbols)
        return {Outcome::failed, 0, QStringLiteral("no key symbols")};
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, kKeysymE);
    if (codes) {
        grab->keycode = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
        std::free(codes);
    }
    const quint16 numLock = numLockMask(grab->connection, symbols);
    xcb_key_symbols_free(symbols);
    if (!grab->keycode)
        return {Outcome::failed, 0, QStringLiteral("no keycode for E")};
    grab->lockMasks = quint16(XCB_MOD_MASK_LOCK | numLock);

    QList<quint16> sets{kCtrlShift, quint16(kCtrlShift | XCB_MOD_MASK_LOCK)};
    if (numLock)
        sets << quint16(kCtrlShift | numLock) << quint16(kCtrlShift | XCB_MOD_MASK_LOCK | numLock);
    QList<xcb_void_cookie_t> cookies;
    for (const quint16 modifier : std::as_const(sets))
        cookies << xcb_grab_key_checked(grab->connection, 1, grab->root, modifier, grab->keycode,
                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int errorCode = 0;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t *error = xcb_request_check(grab->connection, cookies[i])) {
            if (!errorCode)
                errorCode = error->error_code;
            std::free(error);
        } else {
            grab->modifiers << sets[i];
        }
    }
    if (errorCode) {
        // Half a hotkey would work with CapsLock off and not on: give back what we got.
        grab->ungrabAll();
        return {Outcome::failed, errorCode, xErrorName(errorCode)};
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    grab->filterInstalled = true;
    m_grab = std::move(grab);
    return {Outcome::registered, 0, {}};
}

bool X11GlobalHotkey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_grab || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (key->detail != m_grab->keycode || key->event != m_grab->root)
        return false;
    const quint16 state = quint16(key->state & kModifierBits & ~m_grab->lockMasks);
    if (state != kCtrlShift)
        return false;
    if (type == XCB_KEY_PRESS && m_onPressed) {
        // Out of the event dispatch: the flow opens windows and grabs the keyboard.
        QTimer::singleShot(0, QCoreApplication::instance(), m_onPressed);
    }
    return true;
}

} // namespace corvana::host
