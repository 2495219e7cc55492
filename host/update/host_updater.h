#pragma once

#include "app/installation/update/update_package.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QTimer;
class QWidget;

namespace corvana {
class CancelToken;
class DialogRoute;
} // namespace corvana

namespace corvana::host {

// What the host side of the update channel drives: the update framework's updater.
class UpdaterDriver
{
public:
    virtual ~UpdaterDriver() = default;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual void setFeedUrl(const QUrl &url) = 0;
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    virtual void setUpdateCheckInterval(double seconds) = 0;
};

// The host's update framework: fetches the signed feed with its own network
// access, shows its windows over the application window and hands a verified
// package to the system's installer. Nothing is offered while the public key
// is missing or malformed, or before feed and package verified.
class HostUpdater : public QObject, public UpdaterDriver
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<QWidget *()> windowContext;
        QString publicKey; // base64 of 32 bytes
        std::function<QCoro::Task<>(QWidget *context, QString path)> openInstaller{};
    };

    explicit HostUpdater(Hooks hooks, QObject *parent = nullptr);
    ~HostUpdater() override;

    void setAutomaticallyChecksForUpdates(bool on) override { m_automatic = on; }
    void setFeedUrl(const QUrl &url) override { m_feedUrl = url; }
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;
    void setUpdateCheckInterval(double seconds) override;

    [[nodiscard]] bool automaticallyChecksForUpdates() const { return m_automatic; }
    [[nodiscard]] const QUrl &feedUrl() const { return m_feedUrl; }
    [[nodiscard]] bool isChecking() const { return m_checking; }
    [[nodiscard]] QTimer *scheduleTimer() const { return m_schedule; }
    // The window shown now (a dialog route), null when none.
    [[nodiscard]] DialogRoute *shownWindow() const;
    [[nodiscard]] QNetworkAccessManager *network() const { return m_network; }

    QCoro::Task<> runCheck(bool userInitiated);

Q_SIGNALS:
    // The window named by its object name ("updateUpToDate", "updateFound", …).
    void windowShown(const QString &name);

private:
    QCoro::Task<> install(AppcastItem item, QByteArray key);
    void showMessage(const QString &name, const QString &title, const QString &text);
    DialogRoute *present(const QString &name, QWidget *content, QList<QWidget *> actions, const QString &title);

    Hooks m_hooks;
    QNetworkAccessManager *m_network;
    QTimer *m_schedule;
    QUrl m_feedUrl;
    bool m_automatic = false;
    bool m_checking = false;
    // From "立即更新" until the download ended: a check then leaves it alone.
    bool m_installing = false;
    bool m_noKeyLogged = false;
    QPointer<DialogRoute> m_window;
};

} // namespace corvana::host
