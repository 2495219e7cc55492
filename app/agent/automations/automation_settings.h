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

// The questions and dialogs both automation lists open; tests answer them.
struct AutomationListPrompts
{
    std::function<QCoro::Task<bool>(QWidget *, Json)> confirmReenable = confirmReenableOneTime;
    std::function<QCoro::Task<bool>(QWidget *, Json)> confirmDelete;
    std::function<QCoro::Task<std::optional<Json>>(QWidget *, Json)> edit = AutomationEditDialog::open;
};

// Where the settings page and the workspace tab part ways within the same flows.
struct AutomationListRules
{
    QString logTag;
    QString loadFailed;    // the error view's text after a failed load
    // The log lines of an error that escapes a load, a sync or a switch.
    QString loadLog;
    QString syncLog;
    QString switchLog;
    QString deleteRefused; // the backend refused a deletion
    std::optional<QString> runFailed; // shown when run now fails on the way
    CorvanaToastType switchedType = CorvanaToastType::success;
    // Edits, deletes and run now hold the id's busy mark and wait for it,
    // and one preset creation runs at a time; otherwise only a switch (busy)
    // and a run (running) are guarded.
    bool guardsEveryAction = true;
    // After a creation: say "创建成功" and load the list again, or put the new
    // record on top in silence.
    bool reloadAfterCreate = true;
};

// The list of automations with its load, quiet sync, switch, delete, edit,
// creation and run flows, shared by the settings page and the workspace tab;
// each says how it draws the list and its results. Every action finds its
// entry again by id after each wait and, once the screen has closed, only
// clears its own flags.
class AutomationListScreen : public QWidget
{
    Q_OBJECT
public:
    QCoro::Task<> load();
    QCoro::Task<> sync();
    // Takes a freshly read list, as a load or a refresh does.
    void showList(QList<Json> automations);

    QCoro::Task<> runNow(QString id);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> edit(QString id);
    QCoro::Task<> createFromPreset(QString presetKey);

    [[nodiscard]] const QList<Json> &automations() const { return m_automations; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    [[nodiscard]] bool isLocalRefusal() const { return m_localRefusal; }
    [[nodiscard]] const QSet<QString> &busyIds() const { return m_busy; }
    [[nodiscard]] const QSet<QString> &runningIds() const { return m_running; }
    [[nodiscard]] const QSet<QString> &pendingIds() const { return m_pending; }
    [[nodiscard]] const QHash<QString, AutomationRunNotice> &notices() const { return m_notices; }

protected:
    AutomationListScreen(AutomationListRules rules, QWidget *parent);

    void showEvent(QShowEvent *event) override;

    virtual void redraw() = 0;
    // One entry changed: its record, or only its flags.
    virtual void redrawEntry(const QString &id, bool recordChanged) = 0;
    virtual void report(CorvanaToastType type, const QString &title, const QString &detail = {}) = 0;
    [[nodiscard]] virtual AutomationListPrompts &listPrompts() = 0;
    // The request of run now and its outcome, between the flags the flow sets and clears.
    virtual QCoro::Task<> runStep(QString id) = 0;

    QCoro::Task<> switchTo(QString id, bool next);
    QCoro::Task<> createWith(QString name, QString prompt, QString scheduleType, std::optional<QString> cron,
                             std::optional<DateTime> moment);
    [[nodiscard]] int indexOf(const QString &id) const;
    void setNotice(const QString &id, const QString &message);
    // Empties a state area before a redraw; the old widgets go at the next turn.
    static void clearArea(QLayout *area);
    // A card's action: starts the flow for the id while the screen still shows.
    template<typename Screen>
    [[nodiscard]] std::function<void()> entryAction(QCoro::Task<> (Screen::*flow)(QString), const QString &id)
    {
        QPointer<Screen> self(static_cast<Screen *>(this));
        return [self, flow, id] {
            if (!self)
                return;
            auto acting = ((*self).*flow)(id);
            Q_UNUSED(acting);
        };
    }

private:
    void bumpOwn();
    void createdRecord(const Json &record);

    AutomationListRules m_rules;
    QList<Json> m_automations;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_localRefusal = false;
    QSet<QString> m_busy;
    QSet<QString> m_running;
    QSet<QString> m_pending;
    QHash<QString, AutomationRunNotice> m_notices;
    bool m_creatingFromPreset = false;
    bool m_ownBump = false;
    bool m_started = false;
};

// The settings page's questions: its create dialog gives a draft.
struct AutomationSettingsPrompts : AutomationListPrompts
{
    std::function<QCoro::Task<std::optional<NewAutomationDraft>>(QWidget *)> create = NewAutomationDialog::open;
};

// The full-page automation manager: run now waits for the run's outcome and
// leaves a notice on the tile when it cannot tell.
class AutomationSettings : public AutomationListScreen
{
    Q_OBJECT
public:
    explicit AutomationSettings(QWidget *parent = nullptr);

    // Switches away from the value the tile shows.
    QCoro::Task<> toggle(QString id, bool currentEnabled);
    QCoro::Task<> createCustom();

    AutomationSettingsPrompts prompts;
    // The run-now wait's sleep; by default a timer that ends when the page goes.
    std::function<QCoro::Task<>(std::chrono::seconds)> runSleep;
    std::function<QCoro::Task<std::optional<Json>>(QString, QString)> runQuery = AutomationApi::getAutomationRun;

    [[nodiscard]] AutomationListTile *tileFor(const QString &id) const { return m_tiles.value(id); }
    [[nodiscard]] int tileBuilds() const { return m_tileBuilds; }
    [[nodiscard]] QList<QTimer *> pendingSleeps() const;

protected:
    void redraw() override;
    void redrawEntry(const QString &id, bool recordChanged) override;
    void report(CorvanaToastType type, const QString &title, const QString &detail = {}) override;
    AutomationListPrompts &listPrompts() override { return prompts; }
    QCoro::Task<> runStep(QString id) override;

private:
    AutomationListTile *makeTile(int index);
    [[nodiscard]] AutomationListTile::Inputs tileInputs(int index);
    QCoro::Task<> ownedSleep(std::chrono::seconds step);

    QVBoxLayout *m_body;
    QVBoxLayout *m_list = nullptr;
    QHash<QString, AutomationListTile *> m_tiles;
    QList<QPointer<QTimer>> m_sleeps;
    int m_tileBuilds = 0;
};

// "/automation-settings": the page in a frame with a back arrow.
[[nodiscard]] QWidget *buildAutomationSettingsPage();

} // namespace corvana
