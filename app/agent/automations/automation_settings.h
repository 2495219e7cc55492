#pragma once

#include "app/agent/automations/automation_api.h"
#include "app/agent/automations/automation_cards.h"
#include "app/agent/automations/automation_dialogs.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

// The question before a one-time automation whose moment has passed is switched
// on again; nothing when no question is needed.
[[nodiscard]] std::optional<QString> reenableQuestion(const Json &automation);
// Asks it when needed; true without a dialog otherwise.
QCoro::Task<bool> confirmReenableOneTime(QWidget *context, Json automation);

// Opens "/automation-settings"; a failure is only logged.
void openAutomationSettings();

// The questions and dialogs the page opens; tests answer them.
struct AutomationSettingsPrompts
{
    std::function<QCoro::Task<bool>(QWidget *, Json)> confirmReenable = confirmReenableOneTime;
    std::function<QCoro::Task<bool>(QWidget *, Json)> confirmDelete;
    std::function<QCoro::Task<std::optional<Json>>(QWidget *, Json)> edit = AutomationEditDialog::open;
    std::function<QCoro::Task<std::optional<NewAutomationDraft>>(QWidget *)> create = NewAutomationDialog::open;
};

// The full-page automation manager. State lives as long as the page; every
// action finds its entry again by id after each wait and, once the page has
// closed, only clears its own flags.
class AutomationSettings : public QWidget
{
    Q_OBJECT
public:
    explicit AutomationSettings(QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> sync();
    // Takes a freshly read list, as a load or a refresh does.
    void showList(QList<Json> automations);

    QCoro::Task<> runNow(QString id);
    QCoro::Task<> toggle(QString id, bool currentEnabled);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> edit(QString id);
    QCoro::Task<> createCustom();
    QCoro::Task<> createFromPreset(QString presetKey);

    AutomationSettingsPrompts prompts;
    // The run-now wait's sleep; by default a timer that ends when the page goes.
    std::function<QCoro::Task<>(std::chrono::seconds)> runSleep;
    std::function<QCoro::Task<std::optional<Json>>(QString, QString)> runQuery = AutomationApi::getAutomationRun;

    [[nodiscard]] const QList<Json> &automations() const { return m_automations; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    [[nodiscard]] bool isLocalRefusal() const { return m_localRefusal; }
    [[nodiscard]] const QSet<QString> &busyIds() const { return m_busy; }
    [[nodiscard]] const QSet<QString> &runningIds() const { return m_running; }
    [[nodiscard]] const QSet<QString> &pendingIds() const { return m_pending; }
    [[nodiscard]] const QHash<QString, AutomationRunNotice> &notices() const { return m_notices; }
    [[nodiscard]] AutomationListTile *tileFor(const QString &id) const { return m_tiles.value(id); }
    [[nodiscard]] int tileBuilds() const { return m_tileBuilds; }
    [[nodiscard]] QList<QTimer *> pendingSleeps() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    void redrawTile(const QString &id);
    AutomationListTile *makeTile(int index);
    [[nodiscard]] AutomationListTile::Inputs tileInputs(int index);
    void bumpOwn();
    void setNotice(const QString &id, const QString &message);
    int indexOf(const QString &id) const;
    QCoro::Task<> ownedSleep(std::chrono::seconds step);
    void toastHere(CorvanaToastType type, const QString &title, const QString &detail = {});

    QList<Json> m_automations;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_localRefusal = false;
    bool m_creatingFromPreset = false;
    QSet<QString> m_busy;
    QSet<QString> m_running;
    QSet<QString> m_pending;
    QHash<QString, AutomationRunNotice> m_notices;
    bool m_ownBump = false;
    bool m_started = false;

    QVBoxLayout *m_body;
    QVBoxLayout *m_list = nullptr;
    QHash<QString, AutomationListTile *> m_tiles;
    QList<QPointer<QTimer>> m_sleeps;
    int m_tileBuilds = 0;
};

// "/automation-settings": the page in a frame with a back arrow.
[[nodiscard]] QWidget *buildAutomationSettingsPage();

} // namespace corvana
