#pragma once

#include "app/agent/automations/automation_cards.h"
#include "app/agent/automations/automation_settings.h"

#include <QSet>
#include <QWidget>

namespace corvana {

class CorvanaButton;

struct AutomationTabPrompts
{
    std::function<QCoro::Task<bool>(QWidget *, Json)> confirmReenable = confirmReenableOneTime;
    std::function<QCoro::Task<bool>(QWidget *, Json)> confirmDelete;
    std::function<QCoro::Task<std::optional<Json>>(QWidget *, Json)> edit = AutomationEditDialog::open;
    std::function<QCoro::Task<std::optional<Json>>(QWidget *)> create = AutomationCreateDialog::open;
    std::function<QCoro::Task<>(QWidget *, QString, std::optional<QList<Json>>, AutomationRunsLoader)> history =
        showAutomationRunsDialog;
};

// The workspace side panel's compact automation list: plain run now, every
// preset click sends, run history per automation.
class AutomationTab : public QWidget
{
    Q_OBJECT
public:
    explicit AutomationTab(QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> sync();
    // Takes a freshly read list, as a load or a refresh does.
    void showList(QList<Json> automations);
    QCoro::Task<> toggle(QString id, bool enabled);
    QCoro::Task<> runNow(QString id);
    QCoro::Task<> remove(QString id);
    QCoro::Task<> edit(QString id);
    QCoro::Task<> history(QString id);
    QCoro::Task<> createCustom();
    QCoro::Task<> createFromPreset(QString presetKey);

    AutomationTabPrompts prompts;

    [[nodiscard]] const QList<Json> &automations() const { return m_automations; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    [[nodiscard]] bool isLocalRefusal() const { return m_localRefusal; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] AutomationQuickAdd *quickAdd() const { return m_quickAdd; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    void bumpOwn();
    int indexOf(const QString &id) const;

    QList<Json> m_automations;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_localRefusal = false;
    QSet<QString> m_switching;
    QSet<QString> m_running;
    bool m_ownBump = false;
    bool m_started = false;

    CorvanaButton *m_create = nullptr;
    AutomationQuickAdd *m_quickAdd = nullptr;
    QVBoxLayout *m_area = nullptr;
};

} // namespace corvana
