#include "host/shell/capture_flow.h"

#include "host/editor/corvana_toast_panel.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/shell/host_log.h"

#include <QTimer>

namespace corvana::host {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CaptureFlow::CaptureFlow(ScreenSource &screens, PrivateFileMaker makeFile, Announce announce, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_makeFile(std::move(makeFile))
    , m_announce(std::move(announce))
{
}

CaptureFlow::~CaptureFlow()
{
    if (m_editor) {
        m_editor->close();
        delete m_editor.data();
    }
}

void CaptureFlow::showNativeScreenshotEditor()
{
    QPointer<CaptureFlow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->openEditor();
    });
}

void CaptureFlow::closeScreenshotOverlay()
{
    if (m_editor)
        m_editor->cancelScreenshot();
}

void CaptureFlow::openEditor()
{
    // The replaced editor's cancel runs later and leaves a newer editor alone.
    if (m_editor)
        m_editor->cancelScreenshot();
    const std::optional<ScreenInfo> screen = m_screens.screenUnderPointer();
    if (!screen) {
        hostLog(QStringLiteral("无法获取屏幕信息"));
        return;
    }
    if (m_screens.platformName() != QStringLiteral("xcb")) {
        hostLog(QStringLiteral("截图失败"));
        CorvanaToastPanel::show(QStringLiteral("截图失败"), QStringLiteral("当前桌面会话不支持截屏（需要 X11）"),
                                CorvanaToastPanel::ToastType::error);
        return;
    }
    const QImage image = m_screens.grab(*screen, screen->geometry);
    if (image.isNull()) {
        hostLog(QStringLiteral("截图失败：屏幕抓取没有返回图像"));
        hostLog(QStringLiteral("截图失败"));
        CorvanaToastPanel::show(QStringLiteral("截图失败"), QStringLiteral("无法读取屏幕内容，请稍后重试"),
                                CorvanaToastPanel::ToastType::error);
        return;
    }

    auto *editor = new ScreenshotEditorWindow(*screen, image, m_makeFile);
    QPointer<ScreenshotEditorWindow> weakEditor(editor);
    QPointer<CaptureFlow> self(this);
    editor->onComplete = [self, weakEditor](const QString &path, const std::optional<QString> &name,
                                            const std::optional<QString> &companyId) {
        const bool named = name && !name->isEmpty();
        hostLog(QStringLiteral("截图完成: 客户已关联=") + boolText(named) + QStringLiteral(", 公司已关联=")
                + boolText(companyId && !companyId->isEmpty()));
        if (named)
            CorvanaToastPanel::show(*name, QStringLiteral("截图已保存"), CorvanaToastPanel::ToastType::success);
        else
            CorvanaToastPanel::show(QStringLiteral("截图已保存"), std::nullopt, CorvanaToastPanel::ToastType::success);
        if (!self)
            return;
        if (self->m_announce)
            self->m_announce(path, name, companyId);
        if (self->m_editor == weakEditor)
            self->m_editor = nullptr;
        if (weakEditor)
            weakEditor->deleteLater();
    };
    editor->onCancel = [self, weakEditor] {
        hostLog(QStringLiteral("截图取消"));
        if (self && self->m_editor == weakEditor)
            self->m_editor = nullptr;
        if (weakEditor)
            weakEditor->deleteLater();
    };
    m_editor = editor;
    editor->makeKeyAndOrderFront();
    hostLog(QStringLiteral("原生截图编辑器已显示"));
}

} // namespace corvana::host
