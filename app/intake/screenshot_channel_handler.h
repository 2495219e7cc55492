#pragma once

#include "app/shell_api/area_slots.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

namespace corvana {

struct MethodCall;
class MethodReply;

// Asked of the shell, which also answers on the login screen.
template <>
struct AreaSlotSignature<AreaSlot::appWindowRaise>
{
    using type = void(); // restores a minimised window, shows it active and focuses it
};
template <>
struct AreaSlotSignature<AreaSlot::trayRefresh>
{
    using type = void(); // rebuilds the tray menu with a fresh pending count
};

// New pending items arrived (imported here or pulled by a sync): the main
// window's count and open list read again; on the login screen only the tray
// is there to refresh.
void refreshPendingViews();

// The application's end of "com.corvana/screenshot": imports the screenshots
// the host announces, deletes withdrawn ones and opens the pending list. Every
// call is answered at once with a null success; imports run afterwards.
// Only the host's own temporary captures are ever deleted.
class ScreenshotChannelHandler : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static ScreenshotChannelHandler &instance();

    // Once: the handler of the channel on the application's messenger.
    void install();
    [[nodiscard]] bool isInstalled() const;

    void handle(const MethodCall &call, const MethodReply &reply);
    // A capture whose editor opened in another space than the current one is
    // not imported: its file goes and the info toast says why.
    QCoro::Task<> importCaptured(QString imagePath, std::optional<QString> customerName,
                                 std::optional<QString> companyId);

    // The host made the suggestion source of a new editor: what that editor
    // confirms belongs to the space of this moment, wherever the user is when
    // the announcement comes after the hold.
    void noteEditorOpened();
    // Tests: no editor was ever opened.
    void forgetEditorSessions() { m_sessions.clear(); }

    // Deletes the file when it exists; failures are logged.
    static void deleteTempFile(const QString &path);
    // Runs `remove` only after a successful import of an owned capture.
    static bool cleanupIfTemp(const std::function<void(const QString &)> &remove, const QString &path, bool succeeded,
                              const QString &tempFolder);
    [[nodiscard]] static bool isSafeScreenshotPath(const QString &path);
    // A capture the host wrote directly into `tempFolder` (symbolic links of
    // both folders resolved).
    [[nodiscard]] static bool isOwnedTempScreenshot(const QString &path, const QString &tempFolder);
    [[nodiscard]] static QString maskPath(const QString &path);
    // Where the host writes its captures: the user's private temporary folder.
    [[nodiscard]] static QString captureFolder();

Q_SIGNALS:
    // An import ended (tests, the end-to-end check).
    void importFinished(const QString &imagePath, bool succeeded);

private:
    ScreenshotChannelHandler() = default;

    struct EditorSession
    {
        qint64 openedAtMs = 0;
        std::optional<QString> tenantId;
    };
    // The editor that wrote a capture: the last one opened before the time in
    // its name (one editor at a time). None for a file no editor of ours wrote.
    [[nodiscard]] std::optional<EditorSession> sessionOf(const QString &imagePath) const;
    void dropForSwitchedSpace(const QString &imagePath);

    void onCaptured(const MethodCall &call);
    void onUndone(const MethodCall &call);
    void navigateToPending();

    std::deque<EditorSession> m_sessions;
};

} // namespace corvana
