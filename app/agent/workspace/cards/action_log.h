#pragma once

#include "app/agent/workspace/session/agent_api.h"
#include "app/core/date_time.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;

[[nodiscard]] QString actionTimeText(const DateTime &at);       // "3/3 09:05", local time
[[nodiscard]] QString actionKindLabel(const QString &tool);
[[nodiscard]] QString actionStatusLabel(const agent_api::AgentActionRecord &record);
[[nodiscard]] QString actionOriginLabel(const std::optional<QString> &source);
[[nodiscard]] QString planStepToolLabel(const QString &tool);
[[nodiscard]] QString planStepStatusLabel(const QString &status);
[[nodiscard]] QString planStepLine(const agent_api::PlanTraceStep &step);
[[nodiscard]] QString actionSubtitle(const agent_api::AgentActionRecord &record);
// Committed, not rolled back, and `now` before its undo deadline.
[[nodiscard]] bool canQuickUndo(const agent_api::AgentActionRecord &record, const DateTime &now);

// The agent's recent writes under "Agent 操作记录": status, origin, size and
// time, the plan steps on request, and "撤销" while the server allows it.
// One timer at the nearest undo deadline redraws the rows, so "撤销" goes when
// its time is up without any other redraw.
class AgentActionLog : public QWidget
{
    Q_OBJECT
public:
    using FetchPlan = std::function<QCoro::Task<std::optional<agent_api::PlanTrace>>(QString planId)>;

    AgentActionLog(QList<agent_api::AgentActionRecord> records, std::function<void(const QString &id)> undo,
                   FetchPlan fetchPlan, bool busy, QWidget *parent = nullptr);

    QCoro::Task<> toggleSteps(agent_api::AgentActionRecord record);

    [[nodiscard]] QList<CorvanaButton *> undoButtons() const { return m_undo; }
    [[nodiscard]] QList<CorvanaButton *> stepButtons() const { return m_steps; }
    [[nodiscard]] QTimer *deadlineTimer() const { return m_deadline; }
    [[nodiscard]] bool loading() const { return m_loading; }

private:
    void redraw();
    void armDeadline();

    QList<agent_api::AgentActionRecord> m_records;
    std::function<void(const QString &)> m_onUndo;
    FetchPlan m_fetchPlan;
    bool m_busy;
    std::optional<QString> m_expanded;
    std::optional<agent_api::PlanTrace> m_plan;
    bool m_loading = false;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_deadline = nullptr;
    QList<CorvanaButton *> m_undo;
    QList<CorvanaButton *> m_steps;
};

// The side panel's daily brief: bullets and quick actions, the loading ring,
// and the failure form with "重试" (in the local data mode a notice instead).
class DailyBriefCard : public QWidget
{
    Q_OBJECT
public:
    DailyBriefCard(bool workspaceLoading, std::optional<agent_api::AgentBrief> brief,
                   std::function<void(const QString &label)> onQuickAction, QWidget *parent = nullptr);

    // The host's newer inputs; a new workspace load drops the card's own brief.
    void setInputs(bool workspaceLoading, std::optional<agent_api::AgentBrief> brief);
    QCoro::Task<> reload();

    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }
    [[nodiscard]] QList<CorvanaButton *> quickActions() const { return m_actions; }
    [[nodiscard]] bool loading() const { return m_loading; }

private:
    void redraw();

    bool m_workspaceLoading;
    std::optional<agent_api::AgentBrief> m_brief;
    std::optional<agent_api::AgentBrief> m_ownBrief;
    std::function<void(const QString &)> m_onQuickAction;
    bool m_loading = false;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    CorvanaButton *m_retry = nullptr;
    QList<CorvanaButton *> m_actions;
};

} // namespace corvana
