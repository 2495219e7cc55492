#pragma once

#include "app/core/json.h"
#include "app/installation/update/update_package.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QWidget;

namespace corvana {

// The version service's answer; absent or null keys read as "".
struct VersionInfo
{
    QString latestVersion;
    QString downloadUrl;
    QString releaseNotes;

    [[nodiscard]] static VersionInfo fromJson(const Json &object);
};

// The process's updater state, in memory only.
class UpdaterState : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static UpdaterState &instance();

    [[nodiscard]] bool updaterReady() const { return m_ready; }
    [[nodiscard]] bool handlerInstalled() const { return m_handlerInstalled; }

    // Changed only by initUpdater.
    void setUpdaterReady(bool ready) { m_ready = ready; }
    void setHandlerInstalled() { m_handlerInstalled = true; }
    void publishReadyToInstall(const QString &version) { Q_EMIT readyToInstall(version); }
    // True the first time only: the start's missing-key line is written once.
    [[nodiscard]] bool firstNoKeyNotice() { return !std::exchange(m_noKeyNoted, true); }

    // Tests: back to a fresh process.
    static void resetForTests();

Q_SIGNALS:
    // The host's updater has a version ready to install.
    void readyToInstall(const QString &version);

private:
    bool m_ready = false;
    bool m_handlerInstalled = false;
    bool m_noKeyNoted = false;
};

// The base URL without its trailing "/" plus "/api/v1/app/appcast".
[[nodiscard]] QString appcastUrl(const QString &baseUrl);
// Installs the host-call handler once, then hands the host the feed. Never throws.
QCoro::Task<> initUpdater(QString feedUrl);
// Who asked for a check: the user (the About card) or the start.
enum class UpdateCheckOrigin { user, startup };

// "checkForUpdates" on the host while its updater is ready, or at start
// "checkForUpdatesInBackground" (the host then shows only a verified offer). Never throws.
QCoro::Task<> hostCheckForUpdates(UpdateCheckOrigin origin = UpdateCheckOrigin::user);
// GET "/api/v1/app/version"; none on any failure, without a log line.
QCoro::Task<std::optional<VersionInfo>> fetchLatestVersion();
// The one check of the start and of the About card. Started at start, it opens
// a window only for an offer whose signed feed verifies (never without a key).
QCoro::Task<ManualCheckResult> checkForUpdate(QWidget *context, UpdateCheckOrigin origin = UpdateCheckOrigin::user);
// "发现新版本"; completes when it closes.
QCoro::Task<> showNewVersionDialog(QWidget *context, VersionInfo info);
// The application's own road: the signed feed's package for the version, into
// the updates folder, checked, then handed to the installer; the download page
// in the browser (https only) when that fails. Never throws.
QCoro::Task<> downloadAndOpenInstaller(QWidget *context, VersionInfo info);

} // namespace corvana
