#pragma once

#include "app/insights/notifications/app_notification.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace corvana {

// A report request that failed with a sentence fit for the user.
class TimelineReportError : public std::runtime_error
{
public:
    explicit TimelineReportError(const QString &message);
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The backend writes the report from its own follow-ups (cloud data mode).
// Answers the trimmed report; throws TimelineReportError.
QCoro::Task<QString> generateTimelineReport(QString date, QString periodName);
// The backend writes it from the device's digest (local data mode).
QCoro::Task<QString> generateTimelineReportFromData(int companyCount, QString dataBlock, QString dateLabel,
                                                    QString periodName);

// A short Chinese sentence of a report failure, or none for a raw error dump.
[[nodiscard]] std::optional<QString> readableErrorText(std::exception_ptr error);
[[nodiscard]] QString reportFailureMessage(std::exception_ptr error, bool hadPrevious);

[[nodiscard]] AppNotification dailyReportNotice(const QString &subtitle);
[[nodiscard]] AppNotification weeklyReportNotice(const QString &subtitle);
[[nodiscard]] AppNotification monthlyReportNotice(const QString &subtitle);
// The completion notice, keyed by the report key.
void postReportNotice(const QString &key, const QString &label, const QString &periodName);

} // namespace corvana
