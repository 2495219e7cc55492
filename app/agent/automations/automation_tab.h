#pragma once

#include "app/agent/automations/automation_cards.h"
#include "app/agent/automations/automation_settings.h"

#include <QWidget>

namespace corvana {

class CorvanaButton;

// The tab's questions: its create dialog gives the record's fields, and each
// automation has its run history.
struct AutomationTabPrompts : AutomationListPrompts
{
    std::function<QCoro::Task<std::optional<Json>>(QWidget *)> create = AutomationCreateDialog::open;
    std::function<QCoro::Task<>(QWidget *, QString, std::optional<QList<Json>>, AutomationRunsLoader)> history =
        showAutomationRunsDialog;
};

// The workspace side panel's compact automation list: plain run now, every
// preset click sends, run history per automation.
class AutomationTab : public AutomationListScreen
{
    Q_OBJECT
public:
    explicit AutomationTab(QWidget *parent = nullptr);

    // Switches to `enabled`.
    QCoro::Task<> toggle(QString id, bool enabled);
    QCoro::Task<> history(QString id);
    QCoro::Task<> createCustom();

    AutomationTabPrompts prompts;

    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] AutomationQuickAdd *quickAdd() const { return m_quickAdd; }

protected:
    void redraw() override;
    void redrawEntry(const QString &id, bool recordChanged) override;
    void report(CorvanaToastType type, const QString &title, const QString &detail = {}) override;
    AutomationListPrompts &listPrompts() override { return prompts; }
    QCoro::Task<> runStep(QString id) override;

private:
    CorvanaButton *m_create = nullptr;
    AutomationQuickAdd *m_quickAdd = nullptr;
    QVBoxLayout *m_area = nullptr;
};

} // namespace corvana
