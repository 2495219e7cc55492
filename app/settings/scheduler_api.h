#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// The device's scheduled AI summary as the backend keeps it. Reading throws
// for a value of another type or a date-time that does not parse: the whole
// answer is then unreadable.
struct SchedulerConfig
{
    bool enabled = false;
    QString scheduleTime = QStringLiteral("09:00");
    bool autoArchive = false;
    std::optional<DateTime> lastRunAt{};

    [[nodiscard]] static SchedulerConfig fromJson(const Json &object);
};

// The answer of a run; lenient, any shape reads.
struct SchedulerRunResult
{
    qint64 count = 0;
    QString message;
    std::optional<DateTime> lastRunAt{};

    [[nodiscard]] static SchedulerRunResult fromJson(const Json &object);
};

// "7:5" → {7, 5}; no colon (or more than one) → nullopt; a part that is not a
// number falls back to 9 (hour) or 0 (minute).
[[nodiscard]] std::optional<std::pair<int, int>> splitScheduleTime(const QString &time);
// {7, 5} → "07:05".
[[nodiscard]] QString joinScheduleTime(int hour, int minute);

// GET "/api/v1/scheduler/config?device_id=…"; nullopt after a logged failure.
QCoro::Task<std::optional<SchedulerConfig>> getSchedulerConfig();
// PUT the given values only, in the order "enabled", "schedule_time", "auto_archive".
QCoro::Task<std::optional<SchedulerConfig>> updateSchedulerConfig(std::optional<bool> enabled,
                                                                  std::optional<QString> scheduleTime,
                                                                  std::optional<bool> autoArchive);
// POST "/api/v1/scheduler/run?device_id=…": the answer object as it came.
QCoro::Task<std::optional<Json>> runSchedulerNow();
// Writes the configuration's three values into SettingsService.
void mirrorSchedulerConfig(const SchedulerConfig &config);

// Where one configuration request stands: the process-wide turn it took and
// the space it was asked in. Its answer is mirrored and shown only while no
// newer request has started and the session is still in that space, so a slow
// answer from the space just left never lands in the new one.
class SchedulerAsk
{
public:
    [[nodiscard]] static SchedulerAsk begin();
    // No newer configuration request started since.
    [[nodiscard]] bool isNewest() const;
    // The newest, and asked in the session's current space.
    [[nodiscard]] bool isCurrent() const;

private:
    quint64 m_turn = 0;
    std::optional<QString> m_tenantId;
};

} // namespace corvana
