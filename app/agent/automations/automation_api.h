#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/core/revision_notifier.h"
#include "app/ui_kit/design_enums.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace corvana {

// The one failure of a creation: a Chinese text the screens show unchanged.
class AutomationCreateException : public std::exception
{
public:
    explicit AutomationCreateException(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The one failure of the edit dialog's save.
class AutomationSaveException : public std::exception
{
public:
    explicit AutomationSaveException(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

enum class AutomationRunTriggerKind { accepted, legacy, conflict, failed };

struct AutomationRunOutcome
{
    AutomationRunTriggerKind kind = AutomationRunTriggerKind::failed;
    Json answer;                     // set for accepted
    std::optional<QString> errorText; // some failures carry one
};

enum class AutomationRunWaitResult { finished, timedOut, unreachable, cancelled };

struct AutomationRunWaitOutcome
{
    AutomationRunWaitResult result = AutomationRunWaitResult::cancelled;
    Json run; // the last run record, for finished
};

// The settings of one wait; the query and the sleep are the caller's, so a
// test drives every step and the page ties the sleep to its own lifetime.
struct AutomationRunPoller
{
    std::function<QCoro::Task<std::optional<Json>>(QString id, QString runId)> query;
    std::function<QCoro::Task<>(std::chrono::seconds)> sleep;
    int failuresToStop = 3;
    std::chrono::seconds baseInterval{2};
    std::chrono::seconds slowInterval{5};
    std::chrono::seconds slowAfter{60};
};

// Automations live in the backend; these calls make no local-mode test.
namespace AutomationApi {

// Null on failure; a success other than 200 gives an empty list.
QCoro::Task<std::optional<QList<Json>>> listAutomations();
QCoro::Task<std::optional<Json>> setAutomationEnabled(QString id, bool enabled);
QCoro::Task<bool> deleteAutomation(QString id);
QCoro::Task<std::optional<QList<Json>>> listAutomationRuns(QString id);
QCoro::Task<std::optional<Json>> runAutomationNow(QString id);
QCoro::Task<std::optional<Json>> getAutomationRun(QString id, QString runId);
// Throw AutomationCreateException on every failure.
QCoro::Task<Json> createAutomation(QString name, QString prompt, QString scheduleType, std::optional<QString> cron,
                                   std::optional<DateTime> runAt);
QCoro::Task<Json> createAutomationFromPreset(QString presetKey);
// Only the given fields go out; throws AutomationSaveException.
QCoro::Task<Json> updateAutomation(QString id, std::optional<QString> name, std::optional<QString> description,
                                   std::optional<QString> prompt);
// The run request with asynchronous acceptance; never throws.
QCoro::Task<AutomationRunOutcome> triggerAutomationRun(QString id);

} // namespace AutomationApi

// The automations' change notice: one for the process, never reset.
[[nodiscard]] RevisionNotifier &automationsChanged();

// The polling interval and the waiting budget of an acceptance, clamped.
[[nodiscard]] std::chrono::seconds automationPollInterval(const Json &answer);
[[nodiscard]] std::chrono::seconds automationWaitBudget(const Json &answer);

QCoro::Task<AutomationRunWaitOutcome> waitForAutomationRun(AutomationRunPoller poller, QString id,
                                                           std::function<bool()> cancelled,
                                                           std::chrono::seconds budget, QString runId);

// "last_run_at|next_run_at|enabled" as text; equal values, equal prints.
[[nodiscard]] QString automationFingerprint(const Json &automation);
// The record's "id" as text; empty when absent.
[[nodiscard]] QString automationId(const Json &automation);
// The position of the record with that id, or -1.
[[nodiscard]] int automationIndex(const QList<Json> &automations, const QString &id);
// "enabled" absent counts as on.
[[nodiscard]] bool automationEnabled(const Json &automation);

struct AutomationRunNotice
{
    QString fingerprint;
    QString message;
};
// Drops notices of ids gone from the list or whose automation has changed since.
void pruneAutomationNotices(QHash<QString, AutomationRunNotice> &notices, const QList<Json> &automations);

struct AutomationResultToast
{
    CorvanaToastType type = CorvanaToastType::info;
    QString title;
    QString detail;
};
[[nodiscard]] AutomationResultToast automationResultToast(const Json &run);

} // namespace corvana
