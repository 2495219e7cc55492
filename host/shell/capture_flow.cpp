/*
 * Carries a screen capture from its trigger to its announcement. The hotkey and the channel both
 * grab the screen first and then open an editor, which records the state of the application's
 * window before making it invisible. Completing and cancelling both restore that window and give
 * focus back to the application that was active. A completed capture is then held by a timer, and
 * a toast offers to undo it in the meantime; the two share one record, so a capture is either
 * announced or undone.
 */
#include "host/shell/capture_flow.h"

#include "host/editor/corvana_toast_panel.h"
#include "host/editor/customer_suggestions.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/shell/host_log.h"
#include "host/x11/x11_global_hotkey.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

namespace corvana::host {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The one announcement of a confirmed capture, shared by its timer and the
// toast's undo: whichever comes first wins, the other finds it spent.
struct CaptureFlow::PendingAnnouncement
{
    // Non-null while the announcement is still open. The timeout and the undo both clear it before
    // they act, which is what shuts the other out.
    QPointer<QTimer> timer;
    // Filled in when the toast is shown, so that the timeout can withdraw that toast's undo.
    quint64 toast = 0;
};

// With no window the state stays empty, and obscure and restoreWindow then do nothing. A window
// that is hidden or minimised isn't on screen, so it is not marked for obscuring.
AppWindowScreenshotState AppWindowScreenshotState::make(QWidget *window)
{
    AppWindowScreenshotState state;
    if (!window)
        return state;
    state.window = window;
    state.wasMiniaturized = window->isMinimized();
    state.shouldObscure = window->isVisible() && !state.wasMiniaturized;
    state.previousAlpha = window->windowOpacity();
    return state;
}

void AppWindowScreenshotState::obscure(const DesktopSession &desktop)
{
    if (!shouldObscure || !window)
        return;
    // The capture is taken: the window still shows in it.
    if (desktop.compositorActive()) {
        window->setWindowOpacity(0.0);
        // A window at opacity 0 would still receive clicks; the flag lets them through. The native
        // handle can be null, and then only the opacity changes.
        if (QWindow *handle = window->windowHandle())
            handle->setFlag(Qt::WindowTransparentForInput, true);
    } else {
        window->hide();
        hidden = true;
    }
}

void AppWindowScreenshotState::restoreWindow()
{
    if (restored || !window)
        return;
    // Set before the window is touched, so a second caller, such as a late cancel handler, changes
    // nothing.
    restored = true;
    if (shouldObscure) {
        if (hidden) {
            window->show();
        } else {
            // Goes back to the recorded opacity, not to 1.0: a window at 0.9 goes to 0 and returns
            // to 0.9.
            window->setWindowOpacity(previousAlpha);
            if (QWindow *handle = window->windowHandle())
                handle->setFlag(Qt::WindowTransparentForInput, false);
        }
    }
    if (wasMiniaturized)
        window->hide();
}

CaptureFlow::CaptureFlow(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

CaptureFlow::~CaptureFlow()
{
    if (m_editor) {
        m_editor->close();
        delete m_editor.data();
    }
    // The editor's handlers may not have run by now, which would leave the application's window
    // invisible. If they have, the state is marked restored and this does nothing.
    if (m_editorState)
        m_editorState->restoreWindow();
}

// m_hotkey is set before the outcome is known, so a failed attempt also blocks later ones.
// isHotKeyRegistered therefore asks the object and doesn't just test the pointer.
void CaptureFlow::registerGlobalHotKey()
{
    if (m_hotkey)
        return;
    hostLog(QStringLiteral("开始注册全局热键 Ctrl+Shift+E..."));
    QPointer<CaptureFlow> self(this);
    m_hotkey = std::make_unique<X11GlobalHotkey>([self] {
        if (self)
            self->triggerScreenshot();
    });
    const X11GlobalHotkey::Result result = m_hotkey->registerHotKey();
    switch (result.outcome) {
    case X11GlobalHotkey::Outcome::registered:
        hostLog(QStringLiteral("全局热键 Ctrl+Shift+E 注册成功"));
        hostLog(QStringLiteral("热键事件处理器安装成功"));
        return;
    // A session without X11 is only logged; the toast below is for a registration that failed.
    case X11GlobalHotkey::Outcome::notX11:
        hostLog(QStringLiteral("全局热键未注册：当前桌面会话不是 X11（") + result.errorName
                + QStringLiteral("），仍可通过托盘菜单截图"));
        return;
    case X11GlobalHotkey::Outcome::failed:
        break;
    }
    hostLog(QStringLiteral("全局热键注册失败，错误码: ") + QString::number(result.errorCode) + QStringLiteral(" (")
            + result.errorName + QLatin1Char(')'));
    CorvanaToastPanel::show(QStringLiteral("截图热键注册失败"),
                            QStringLiteral("Ctrl+Shift+E 可能被其他应用占用，仍可通过托盘菜单截图"),
                            CorvanaToastPanel::ToastType::error);
}

bool CaptureFlow::isHotKeyRegistered() const
{
    return m_hotkey && m_hotkey->isRegistered();
}

// Finds the timers by the name that completed gives them. A spent timer still counts until its
// deleteLater has been carried out.
bool CaptureFlow::hasPendingAnnouncement() const
{
    return !findChildren<QTimer *>(QStringLiteral("pendingAnnouncement")).isEmpty();
}

// A missing login hook counts as signed out. An open editor is kept and the key press ignored,
// whereas showNativeScreenshotEditor replaces it.
void CaptureFlow::triggerScreenshot()
{
    hostLog(QStringLiteral("热键触发截图流程..."));
    if (!m_hooks.isLoggedIn || !m_hooks.isLoggedIn()) {
        hostLog(QStringLiteral("用户未登录，忽略热键触发"));
        CorvanaToastPanel::show(QStringLiteral("请先登录"), QStringLiteral("登录后才能使用截图功能"),
                                CorvanaToastPanel::ToastType::info);
        return;
    }
    if (m_editor) {
        hostLog(QStringLiteral("截图编辑器已在运行，忽略此次热键触发"));
        return;
    }
    ScreenInfo screen;
    const std::optional<QImage> image = captureUnderPointer(&screen, true);
    if (!image)
        return;
    openEditor(screen, *image);
    hostLog(QStringLiteral("原生截图编辑器已显示，覆盖整个屏幕"));
}

void CaptureFlow::showNativeScreenshotEditor()
{
    QPointer<CaptureFlow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_editor) {
            // Its handler runs a turn later, after this capture took the window's
            // state: give the window back now, so the new state is the true one.
            if (self->m_editorState)
                self->m_editorState->restoreWindow();
            // When the late cancel handler runs, it finds its state already restored, so it
            // neither touches the window nor activates the previous application over the new
            // editor.
            self->m_editor->cancelScreenshot();
        }
        ScreenInfo screen;
        const std::optional<QImage> image = self->captureUnderPointer(&screen, false);
        if (!image)
            return;
        self->openEditor(screen, *image);
        hostLog(QStringLiteral("原生截图编辑器已显示"));
    });
}

void CaptureFlow::closeScreenshotOverlay()
{
    if (m_editor)
        m_editor->cancelScreenshot();
}

// Gives an image or nothing; screenOut is written only on success.
std::optional<QImage> CaptureFlow::captureUnderPointer(ScreenInfo *screenOut, bool fromHotkey)
{
    // A null source ends up as "no screen", so the uses of m_hooks.screens below need no check of
    // their own.
    const std::optional<ScreenInfo> screen = m_hooks.screens ? m_hooks.screens->screenUnderPointer() : std::nullopt;
    if (!screen) {
        hostLog(QStringLiteral("无法获取屏幕信息"));
        return std::nullopt;
    }
    // "xcb" is the name of Qt's X11 platform plugin. Under "wayland", for example, the capture
    // stops here with a toast.
    if (m_hooks.screens->platformName() != QStringLiteral("xcb")) {
        hostLog(QStringLiteral("截图失败"));
        CorvanaToastPanel::show(QStringLiteral("截图失败"), QStringLiteral("当前桌面会话不支持截屏（需要 X11）"),
                                CorvanaToastPanel::ToastType::error);
        return std::nullopt;
    }
    const QImage image = m_hooks.screens->grab(*screen, screen->geometry);
    if (image.isNull()) {
        // X11 needs no permission: an empty grab is a failure of the moment.
        hostLog(QStringLiteral("截图失败：屏幕抓取没有返回图像"));
        if (!fromHotkey)
            hostLog(QStringLiteral("截图失败"));
        CorvanaToastPanel::show(QStringLiteral("截图失败"), QStringLiteral("无法读取屏幕内容，请稍后重试"),
                                CorvanaToastPanel::ToastType::error);
        return std::nullopt;
    }
    if (fromHotkey)
        hostLog(QStringLiteral("截图成功，创建编辑器窗口，屏幕: ") + describeRect(screen->geometry));
    *screenOut = *screen;
    return image;
}

void CaptureFlow::openEditor(const ScreenInfo &screen, const QImage &image)
{
    // The window's state and the active application are both read before the editor exists and the
    // window is obscured. Read later, the opacity could already be 0 and the active application
    // could be this one.
    auto state = std::make_shared<AppWindowScreenshotState>(
        AppWindowScreenshotState::make(m_hooks.appWindow ? m_hooks.appWindow() : nullptr));
    const std::optional<RunningApplication> previous =
        m_hooks.desktop ? m_hooks.desktop->activeApplication() : std::nullopt;

    auto *editor = new ScreenshotEditorWindow(screen, image, m_hooks.makeFile);
    editor->longCapture().scrollTargetApp = previous;
    if (m_hooks.longCapture.supported)
        editor->longCapture().setLongCaptureServices(m_hooks.longCapture);
    if (m_hooks.suggestions)
        editor->setSuggestionSource(m_hooks.suggestions());
    QPointer<ScreenshotEditorWindow> weakEditor(editor);
    QPointer<CaptureFlow> self(this);
    // The handlers share ownership of the state, so it outlives the reset of m_editorState. The
    // editor is released with deleteLater because it is the one calling, and that happens even
    // when the flow is gone.
    editor->onComplete = [self, weakEditor, state, previous](const QString &path, const std::optional<QString> &name,
                                                            const std::optional<QString> &companyId) {
        if (weakEditor)
            weakEditor->deleteLater();
        if (!self)
            return;
        self->completed(state, previous, path, name, companyId);
        // Only the current editor clears these fields. If it was replaced meanwhile, m_editor
        // already points to the new one, whose state must stay.
        if (self->m_editor == weakEditor) {
            self->m_editor = nullptr;
            self->m_editorState.reset();
        }
    };
    editor->onCancel = [self, weakEditor, state, previous] {
        hostLog(QStringLiteral("截图取消"));
        if (weakEditor)
            weakEditor->deleteLater();
        if (!self)
            return;
        self->restore(*state, previous);
        if (self->m_editor == weakEditor) {
            self->m_editor = nullptr;
            self->m_editorState.reset();
        }
    };
    m_editor = editor;
    m_editorState = state;
    // The window is obscured before the editor is shown. Without a desktop session it simply stays
    // visible.
    if (m_hooks.desktop)
        state->obscure(*m_hooks.desktop);
    editor->makeKeyAndOrderFront();
}

// A state that is already restored, or whose window is gone, ends the whole step, including the
// return of focus.
void CaptureFlow::restore(AppWindowScreenshotState &state, const std::optional<RunningApplication> &previous)
{
    if (!state.window || state.restored)
        return;
    state.restoreWindow();
    if (!previous || !m_hooks.desktop)
        return;
    // If this program was active itself, there is no other application to return to. An unknown
    // pid doesn't stop the activation.
    if (previous->pid && *previous->pid == QCoreApplication::applicationPid())
        return;
    // Without a window manager nothing would act on the request.
    if (!m_hooks.desktop->windowManagerRunning())
        return;
    QPointer<CaptureFlow> self(this);
    const RunningApplication target = *previous;
    // The target is copied because the activation runs 150 ms later, after the caller's references
    // may have ended.
    QTimer::singleShot(reactivationDelay, this, [self, target] {
        if (self && self->m_hooks.desktop)
            self->m_hooks.desktop->activate(target);
    });
}

// Restores the window at once but holds the announcement. With the 5 s delay, an undo at 3 s stops
// the timer and sends only sendUndone. Without one, sendCaptured goes out at 5 s, and a click at 6
// s finds the timer pointer null.
void CaptureFlow::completed(const std::shared_ptr<AppWindowScreenshotState> &state,
                            const std::optional<RunningApplication> &previous, const QString &path,
                            const std::optional<QString> &name, const std::optional<QString> &companyId)
{
    const bool named = name && !name->isEmpty();
    hostLog(QStringLiteral("截图完成: 客户已关联=") + boolText(named) + QStringLiteral(", 公司已关联=")
            + boolText(companyId && !companyId->isEmpty()));
    restore(*state, previous);

    auto pending = std::make_shared<PendingAnnouncement>();
    // As a child of the flow the timer dies with it, so a capture still on hold at that point is
    // not announced.
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("pendingAnnouncement"));
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    pending->timer = timer;
    QPointer<CaptureFlow> self(this);
    connect(timer, &QTimer::timeout, this, [self, pending, path, name, companyId] {
        if (QTimer *spent = pending->timer.data()) {
            pending->timer = nullptr;
            spent->deleteLater();
        }
        // From here the toast's undo has nothing to take back.
        CorvanaToastPanel::withdrawUndo(pending->toast);
        if (self && self->m_hooks.sendCaptured)
            self->m_hooks.sendCaptured(path, name, companyId);
    });
    timer->start(m_announcementDelay);

    // The toast may keep this after the flow is gone. The timer is deleted by then, so the guarded
    // pointer is null and the undo returns early.
    auto undo = [self, pending, path] {
        QTimer *timer = pending->timer.data();
        if (!timer)
            return; // announced already: a late undo changes nothing
        pending->timer = nullptr;
        timer->stop();
        timer->deleteLater();
        if (self && self->m_hooks.sendUndone)
            self->m_hooks.sendUndone(path);
    };
    // A tap doesn't touch the pending record: the hold goes on and the announcement follows at its
    // own time.
    auto tap = [self] {
        if (!self)
            return;
        self->bringAppWindowForward();
        if (self->m_hooks.sendNavigateToPending)
            self->m_hooks.sendNavigateToPending();
    };
    // An empty name gets the general toast, just like a missing one, but sendCaptured still
    // receives it as it came.
    if (named)
        pending->toast = CorvanaToastPanel::show(*name, QStringLiteral("截图已保存"), CorvanaToastPanel::ToastType::success,
                                                 std::move(undo), std::move(tap));
    else
        pending->toast = CorvanaToastPanel::show(QStringLiteral("截图已保存"), std::nullopt,
                                                 CorvanaToastPanel::ToastType::success, std::move(undo), std::move(tap));
}

void bringWindowForward(QWidget *window)
{
    if (!window)
        return;
    // Clears only the minimised bit, so a window that was maximised before it was minimised comes
    // back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void CaptureFlow::bringAppWindowForward()
{
    bringWindowForward(m_hooks.appWindow ? m_hooks.appWindow() : nullptr);
}

} // namespace corvana::host

#include "moc_capture_flow.cpp"
