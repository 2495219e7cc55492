#pragma once

#include "host/editor/desktop_session.h"
#include "host/editor/screen_source.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/screenshot_types.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvana::host {

class CustomerSuggestionSource;
class X11GlobalHotkey;

// The application's window as a capture found it, and what the capture did to
// it: made it invisible (opacity 0 and input-transparent under a compositor,
// hidden without one) while the editor covers the screen. Restored once.
struct AppWindowScreenshotState
{
    QPointer<QWidget> window;
    bool wasMiniaturized = false;
    qreal previousAlpha = 1.0;
    bool shouldObscure = false;
    bool hidden = false; // obscured by hiding: no compositor would clear opacity 0
    bool restored = false;

    [[nodiscard]] static AppWindowScreenshotState make(QWidget *window);
    void obscure(const DesktopSession &desktop);
    // Gives the window back its look; a minimised one is hidden. Runs once.
    void restoreWindow();
};

// Brings a top-level window back: out of the minimised state, shown, raised
// and active. Nothing for none.
void bringWindowForward(QWidget *window);

// The capture flow: Ctrl+Shift+E or the channel's showScreenshotOverlay grab
// the screen under the pointer, make the application's window invisible and
// open the editor; a confirmed PNG is announced to the application after a
// hold in which the toast's undo withdraws it. One editor at a time.
class CaptureFlow : public QObject
{
    Q_OBJECT
public:
    using Announce = std::function<void(const QString &imagePath, const std::optional<QString> &customerName,
                                        const std::optional<QString> &companyId)>;

    struct Hooks
    {
        ScreenSource *screens = nullptr;
        DesktopSession *desktop = nullptr;
        PrivateFileMaker makeFile;
        std::function<bool()> isLoggedIn;
        // The top-level window of the application's view; null while there is none.
        std::function<QWidget *()> appWindow;
        Announce sendCaptured;
        std::function<void(const QString &imagePath)> sendUndone;
        std::function<void()> sendNavigateToPending;
        // A fresh source for each editor; none leaves the editor without proposals.
        std::function<std::shared_ptr<CustomerSuggestionSource>()> suggestions;
        // The desktop's side of long capture, handed to every editor.
        LongCaptureServices longCapture;
    };

    static constexpr std::chrono::milliseconds announcementDelay{5000};
    static constexpr std::chrono::milliseconds reactivationDelay{150};

    explicit CaptureFlow(Hooks hooks, QObject *parent = nullptr);
    ~CaptureFlow() override;

    // Grabs Ctrl+Shift+E once; a failure shows a toast and is not retried.
    void registerGlobalHotKey();
    [[nodiscard]] bool isHotKeyRegistered() const;
    // The hotkey's entry: needs a sign-in and no open editor.
    void triggerScreenshot();
    // The channel's entry: the editor opens in a later turn, replacing an open one.
    void showNativeScreenshotEditor();
    // Cancels the open editor through its own cancel path.
    void closeScreenshotOverlay();

    [[nodiscard]] ScreenshotEditorWindow *screenshotEditorWindow() const { return m_editor; }
    [[nodiscard]] bool hasPendingAnnouncement() const;
    // Tests: a shorter hold than the 5 s.
    void setAnnouncementDelayForTests(std::chrono::milliseconds delay) { m_announcementDelay = delay; }

private:
    struct PendingAnnouncement;

    [[nodiscard]] std::optional<QImage> captureUnderPointer(ScreenInfo *screen, bool fromHotkey);
    void openEditor(const ScreenInfo &screen, const QImage &image);
    void completed(const std::shared_ptr<AppWindowScreenshotState> &state,
                   const std::optional<RunningApplication> &previous, const QString &path,
                   const std::optional<QString> &name, const std::optional<QString> &companyId);
    void restore(AppWindowScreenshotState &state, const std::optional<RunningApplication> &previous);
    void bringAppWindowForward();

    Hooks m_hooks;
    QPointer<ScreenshotEditorWindow> m_editor;
    std::shared_ptr<AppWindowScreenshotState> m_editorState;
    std::unique_ptr<X11GlobalHotkey> m_hotkey;
    std::chrono::milliseconds m_announcementDelay = announcementDelay;
};

} // namespace corvana::host
