#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvana {

// One earlier report as the backend lists it.
struct FeedbackItem
{
    QString type = QStringLiteral("bug");
    QString status = QStringLiteral("open");
    QString description;
    std::optional<QString> adminComment;
    std::optional<DateTime> createdAt;

    // None when "id" is no integer, "page_route" neither text nor null, or a
    // kept key has another type.
    [[nodiscard]] static std::optional<FeedbackItem> fromJson(const Json &object);
};

struct FeedbackSubmitResult
{
    bool ok = false;
    std::optional<QString> message;
};

// What one submission sends; every key goes out, a missing value as null.
struct FeedbackSubmission
{
    QString type;
    QString description;
    QString page;
    QByteArray screenshotBytes;
    std::optional<QString> errorContext;
    std::optional<QString> modelErrorLine;
    std::optional<QString> snapshot;
    int viewWidth = 0;
    int viewHeight = 0;
};

[[nodiscard]] QString feedbackTypeLabel(const QString &type);
[[nodiscard]] QString feedbackStatusLabel(const QString &status);
// "linux " + the system's own name for itself.
[[nodiscard]] QString feedbackOsInfo();
[[nodiscard]] Json feedbackBody(const FeedbackSubmission &submission);

// The first page (20) of the user's reports; an item that does not read is
// skipped with one warning. None after a failure.
QCoro::Task<std::optional<QList<FeedbackItem>>> fetchMyFeedback();
QCoro::Task<FeedbackSubmitResult> postFeedback(FeedbackSubmission submission);

} // namespace corvana
