#pragma once

#include "host/editor/screen_source.h"
#include "host/editor/screenshot_editor_window.h"
#include "host/editor/screenshot_types.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace corvana::host {



// The capture from the channel: grab the screen under the pointer, open the
// editor on it, announce the confirmed PNG. One editor at a time; a newer
// capture cancels the open one. (No hotkey, hold-back or undo yet.)
class CaptureFlow : public QObject
{
    Q_OBJECT
public:
    using Announce = std::function<void(const QString &imagePath, const std::optional<QString> &customerName,
                                        const std::optional<QString> &companyId)>;

    CaptureFlow(ScreenSource &screens, PrivateFileMaker makeFile, Announce announce, QObject *parent = nullptr);
    ~CaptureFlow() override;

    // The channel's entry: the editor opens in a later turn.
    void showNativeScreenshotEditor();
    // Cancels the open editor through its own cancel path.
    void closeScreenshotOverlay();

    [[nodiscard]] ScreenshotEditorWindow *screenshotEditorWindow() const { return m_editor; }

private:
    void openEditor();

    ScreenSource &m_screens;
    PrivateFileMaker m_makeFile;
    Announce m_announce;
    QPointer<ScreenshotEditorWindow> m_editor;
};

} // namespace corvana::host
