#pragma once

#include "app/core/json.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace corvana {

class Clickable;
class CorvanaButton;

// "已完成", "积分不足", …; any other status as it is.
[[nodiscard]] QString planStatusLabel(const QString &status);

// A plan proposed in plan mode, inside a chat bubble: its steps and, until
// the user decides (and while no turn runs), "确认执行" and "取消".
class PlanModeCard : public QWidget
{
    Q_OBJECT
public:
    PlanModeCard(const Json &card, bool executing, std::function<void()> confirm, std::function<void()> cancel,
                 QWidget *parent = nullptr);

    [[nodiscard]] CorvanaButton *confirmButton() const { return m_confirm; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    // "已取消", "🎉 计划已全部完成" or empty.
    [[nodiscard]] QString footerText() const { return m_footer; }
    [[nodiscard]] bool faded() const { return m_faded; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_executing = false;
    bool m_faded = false;
    QString m_footer;
    CorvanaButton *m_confirm = nullptr;
    CorvanaButton *m_cancel = nullptr;
};

// The running turn's plan above the agent output; it has no actions.
class CurrentPlanCard : public QWidget
{
    Q_OBJECT
public:
    explicit CurrentPlanCard(const Json &plan, QWidget *parent = nullptr);

    [[nodiscard]] QString strategyText() const { return m_strategy; }

private:
    QString m_strategy;
};

// One recent plan on the board: its goal and status, steps that a tap ticks
// off or back, and "继续执行" for a plan that stopped.
class PlanBoardEntry : public QWidget
{
    Q_OBJECT
public:
    using ToggleStep = std::function<void(const QString &planId, const QString &seq, bool done)>;
    using Resume = std::function<void(const Json &plan)>;

    PlanBoardEntry(const Json &plan, ToggleStep onToggleStep, Resume onResume, QWidget *parent = nullptr);

    [[nodiscard]] QList<Clickable *> stepRows() const { return m_steps; }
    [[nodiscard]] Clickable *resumeLink() const { return m_resume; }
    [[nodiscard]] QWidget *statusBadge() const { return m_badge; }

private:
    QList<Clickable *> m_steps;
    Clickable *m_resume = nullptr;
    QWidget *m_badge = nullptr;
};

// The side panel's recent plans: loading, error with "重试", the entries, or
// the empty form (the local data mode's own texts).
class PlanBoard : public QWidget
{
    Q_OBJECT
public:
    PlanBoard(const QList<Json> &plans, bool loading, bool error, PlanBoardEntry::ToggleStep onToggleStep,
              PlanBoardEntry::Resume onResume, std::function<void()> onRetry, QWidget *parent = nullptr);

    [[nodiscard]] QList<PlanBoardEntry *> entries() const { return m_entries; }
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }

private:
    QList<PlanBoardEntry *> m_entries;
    CorvanaButton *m_retry = nullptr;
};

} // namespace corvana
