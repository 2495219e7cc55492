/*
 * Asks the backend to write a timeline report and turns failures into text for the user. Both
 * generate functions build a POST request and await sendReportRequest, which checks the answer and
 * rethrows whatever went wrong as a TimelineReportError. readableErrorText and
 * reportFailureMessage work on a caught exception and decide whether its own text may be shown.
 * The notice functions build completion notices, and postReportNotice gives one its report key and
 * adds it to the NotificationService.
 */
#include "app/insights/reports/timeline_report_api.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/rest.h"
#include "app/data/local_db/local_row.h"
#include "app/insights/notifications/notification_service.h"

#include <chrono>

namespace corvana {

namespace {

using namespace std::chrono_literals;

HttpRequest reportRequest(const QString &path)
{
    HttpRequest r = rest::deviceRequest("POST", path);
    // A report takes 30 to 90 s to write; the send limit is for the request alone.
    r.sendTimeout = 30s;
    // Twice the longest writing time expected above, so a slow report is not cut off.
    r.receiveTimeout = 180s;
    return r;
}

// The failure of a report call as the user is told it; logs what the user is not told.
QString reportCallFailure(std::exception_ptr error, const QString &operation)
{
    // Rethrowing is the way to sort an exception_ptr by type. A TimelineReportError already
    // carries its sentence, and an HttpError with a server detail shows that detail; neither is
    // logged. What ends in a general sentence is logged first, or its cause would be lost.
    try {
        std::rethrow_exception(error);
    } catch (const TimelineReportError &e) {
        return e.message();
    } catch (const HttpError &e) {
        if (const auto detail = serverErrorDetail(e))
            return *detail;
        logApiError(e, operation);
        return QStringLiteral("报告生成失败，请检查网络或 AI 配置");
    } catch (...) {
        logOperationError(std::current_exception(), operation);
    }
    return QStringLiteral("报告生成失败，请稍后重试");
}

// The parameters are taken by value because a coroutine can outlive its caller's arguments;
// references could dangle after the first suspension.
QCoro::Task<QString> sendReportRequest(HttpRequest request, QString operation, bool strictFormat)
{
    QString report;
    std::exception_ptr failure;
    try {
        auto call = ApiClient::instance().fetch(std::move(request));
        const HttpResponse response = co_await call;
        if (response.status != 200)
            throw TimelineReportError(QStringLiteral("报告生成失败，请稍后重试"));
        if (!response.data.is_object())
            throw FormatError("report answer is not an object");
        const auto it = response.data.find("report");
        const bool isText = it != response.data.end() && it->is_string();
        // Strict callers get the format message for a missing or non-text report. For the others
        // it becomes an empty string and fails just below as empty content, so both modes throw
        // and only the sentence differs.
        if (strictFormat && !isText)
            throw TimelineReportError(QStringLiteral("报告生成失败：响应格式异常"));
        report = isText ? json::toQString(it->get<std::string>()).trimmed() : QString();
        if (report.isEmpty())
            throw TimelineReportError(QStringLiteral("报告生成失败：内容为空"));
    } catch (...) {
        // This also catches the errors thrown inside the try itself, so every failure takes the
        // one path through reportCallFailure and callers deal with a single exception type.
        failure = std::current_exception();
    }
    if (failure)
        throw TimelineReportError(reportCallFailure(failure, operation));
    co_return report;
}

AppNotification reportNotice(NotificationType type, const QString &title, const QString &subtitle)
{
    AppNotification n;
    n.id = newId();
    n.type = type;
    n.priority = NotificationPriority::p1;
    n.title = title;
    n.subtitle = subtitle;
    // Only a default: the label is display text, which reportKeyOf accepts only if it happens to
    // have a key's shape. postReportNotice replaces it with the real key.
    n.actionTarget = subtitle;
    n.createdAt = DateTime::now();
    n.data = Json{{"date_label", json::toStd(subtitle)}, {"company_count", 0}};
    return n;
}

} // namespace

// The base class gets the text as UTF-8 for what(), while m_message keeps the QString that
// message() hands out by reference.
TimelineReportError::TimelineReportError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QCoro::Task<QString> generateTimelineReport(QString date, QString periodName)
{
    HttpRequest r = reportRequest(QStringLiteral("/api/v1/contacts/timeline/generate-report"));
    r.setQueryParameter(QStringLiteral("period"), periodName);
    r.setQueryParameter(QStringLiteral("date"), date);
    auto task = sendReportRequest(std::move(r), QStringLiteral("AI 生成报告"), true);
    co_return co_await task;
}

QCoro::Task<QString> generateTimelineReportFromData(int companyCount, QString dataBlock, QString dateLabel,
                                                    QString periodName)
{
    HttpRequest r = reportRequest(QStringLiteral("/api/v1/contacts/timeline/generate-report-from-data"));
    Json body = Json::object();
    body["period"] = json::toStd(periodName);
    body["date_label"] = json::toStd(dateLabel);
    body["data_block"] = json::toStd(dataBlock);
    body["company_count"] = companyCount;
    r.setJsonBody(body);
    auto task = sendReportRequest(std::move(r), QStringLiteral("AI 生成报告（本地数据）"), false);
    co_return co_await task;
}

std::optional<QString> readableErrorText(std::exception_ptr error)
{
    QString s;
    try {
        std::rethrow_exception(error);
    } catch (const TimelineReportError &e) {
        s = e.message();
    } catch (const HttpError &e) {
        s = e.toString();
    } catch (...) {
        return std::nullopt;
    }
    s = s.trimmed();
    // The prefix is 11 characters long, so mid(11) cuts exactly it. Only one is cut; a second
    // would be caught by the marker check below.
    if (s.startsWith(QStringLiteral("Exception: ")))
        s = s.mid(11).trimmed();
    // The limit is counted after trimming, in UTF-16 units: 300 pass, 301 do not.
    if (s.isEmpty() || s.size() > 300)
        return std::nullopt;
    // One character in the range U+4E00 to U+9FFF is enough: "HTTP 500 错误" passes, "timeout" does
    // not.
    const bool hasHan = std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    if (!hasHan)
        return std::nullopt;
    // Chinese text can still wrap a raw dump, so a single marker rejects the whole text. The
    // comparison is case-sensitive.
    for (const char *marker : {"package:", "StackTrace", "Exception", "Error:", "Built-in validators"}) {
        if (s.contains(QLatin1String(marker)))
            return std::nullopt;
    }
    return s;
}

QString reportFailureMessage(std::exception_ptr error, bool hadPrevious)
{
    const auto t = readableErrorText(error);
    // Without an earlier report the reason stands alone or gives way to a general sentence. With
    // one, the first line always says that the old report is kept, and a readable reason follows
    // on a second line.
    if (!hadPrevious)
        return t.value_or(QStringLiteral("生成失败，请稍后重试"));
    const QString kept = QStringLiteral("重新生成失败，仍保留上次报告");
    return t ? kept + QStringLiteral("\n原因：") + *t : kept;
}

AppNotification dailyReportNotice(const QString &subtitle)
{
    return reportNotice(NotificationType::reportDailyGenerated, QStringLiteral("日报生成完成"), subtitle);
}

AppNotification weeklyReportNotice(const QString &subtitle)
{
    return reportNotice(NotificationType::reportWeeklyGenerated, QStringLiteral("周报生成完成"), subtitle);
}

AppNotification monthlyReportNotice(const QString &subtitle)
{
    return reportNotice(NotificationType::reportMonthlyGenerated, QStringLiteral("月报生成完成"), subtitle);
}

void postReportNotice(const QString &key, const QString &label, const QString &periodName)
{
    QString subtitle = label;
    // A two-line label is joined without a space, so "3月3日\n3月9日" becomes "3月3日3月9日".
    subtitle.remove(QLatin1Char('\n'));
    // Any period name other than "weekly" and "monthly" makes a daily notice.
    AppNotification notice = periodName == QStringLiteral("weekly")    ? weeklyReportNotice(subtitle)
                             : periodName == QStringLiteral("monthly") ? monthlyReportNotice(subtitle)
                                                                       : dailyReportNotice(subtitle);
    // The key goes into both places reportKeyOf searches for a single notice, so a tap can find
    // the report; the readable label stays in the subtitle and in date_label.
    notice.actionTarget = key;
    notice.data["cache_key"] = json::toStd(key);
    NotificationService::instance().add(notice);
}

} // namespace corvana
