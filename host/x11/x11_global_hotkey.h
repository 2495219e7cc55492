#pragma once

#include <QAbstractNativeEventFilter>
#include <QString>

#include <functional>
#include <memory>

namespace corvana::host {

// Ctrl+Shift+E for the whole desktop: key grabs on the root window of Qt's own
// X connection, one for each state of CapsLock and NumLock (X matches a grab's
// modifiers exactly). All four are held, or none. Presses reach `onPressed` in
// a later UI-thread turn. Off X11 it grabs nothing.
class X11GlobalHotkey : public QAbstractNativeEventFilter
{
public:
    enum class Outcome { registered, notX11, failed };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        int errorCode = 0;  // the X error of the failed grab (10: BadAccess), 0 when none
        QString errorName;  // "BadAccess", or why no grab could be asked for
    };

    explicit X11GlobalHotkey(std::function<void()> onPressed);
    ~X11GlobalHotkey() override;

    X11GlobalHotkey(const X11GlobalHotkey &) = delete;
    X11GlobalHotkey &operator=(const X11GlobalHotkey &) = delete;

    // Asks for the grabs once; a failed grab releases the ones already made.
    [[nodiscard]] Result registerHotKey();
    [[nodiscard]] bool isRegistered() const;
    // The four modifier sets of the grabs (empty until registered).
    [[nodiscard]] QList<quint16> grabbedModifiers() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab;
    std::function<void()> m_onPressed;
    std::unique_ptr<Grab> m_grab;
};

} // namespace corvana::host
