/*
 * Declares a panel that show creates and frames, load fills and a private render turns into one of
 * three views. The read-only accessors expose the state of the latest load, and the static text
 * functions need no dialog.
 */
#pragma once

#include "app/crm/deals/action_centre_api.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace corvana {

class DialogRoute;

// "团队行动": the space's summary, one row per member and the latest team
// activity, from two reads made together.
class TeamActionDialog : public QWidget
{
    Q_OBJECT
public:
    // Completes when the dialog has been closed, not when its data has loaded.
    static QCoro::Task<> show(QWidget *context);

    // May be called again while an earlier call is running; only the latest one stores its data.
    QCoro::Task<> load();

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const std::optional<TeamActionOverview> &overview() const { return m_overview; }
    [[nodiscard]] const std::vector<TeamActivityEvent> &activity() const { return m_activity; }
    [[nodiscard]] QWidget *currentView() const;
    [[nodiscard]] static TeamActionDialog *current();

    // The texts of the rows (tests and the accessible names).
    [[nodiscard]] static QString summaryText(const TeamActionOverview &overview);
    [[nodiscard]] static QString memberNameText(const TeamMemberActions &member);
    [[nodiscard]] static QString completionText(const std::optional<double> &rate);
    [[nodiscard]] static QString eventBadgeText(const QString &eventType);
    [[nodiscard]] static QString eventLineText(const TeamActivityEvent &event);
    [[nodiscard]] static QString eventTimeText(const std::optional<DateTime> &at);

private:
    explicit TeamActionDialog(QWidget *parent = nullptr);
    void render();

    QPointer<DialogRoute> m_route;
    // Starts true, so the panel counts as loading even before the first load call.
    bool m_loading = true;
    std::optional<QString> m_error;
    // Kept when a later load fails, so check error() before relying on it.
    std::optional<TeamActionOverview> m_overview;
    std::vector<TeamActivityEvent> m_activity;
    quint64 m_generation = 0;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    // Replaced on each successful render, unlike the two fixed views above.
    QPointer<QWidget> m_listView;
};

} // namespace corvana
