/*
 * Supplies the quotation screens with display text, status colours, the valid-until check and the
 * edit patch, and carries out changes with their toasts. A change takes two steps: a confirm
 * function asks the user, then a QuoteChange from quotationSendChange or quotationDeleteChange
 * goes to runQuoteChange, which awaits it and reports the outcome. The caller joins these steps
 * and bumps quotationsChanged() itself; runQuoteChange does neither.
 */
#include "app/crm/quotes/ui/quote_view.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/revision_notifier.h"
#include "app/crm/quotes/quotation_docx.h"
#include "app/crm/quotes/quote_data_source.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace corvana {

QString quotationStatusLabel(const QString &status)
{
    return QuotationStatus::label(status);
}

QColor quotationStatusColor(const QString &status, const AppPalette &p)
{
    if (status == u"sent")
        return p.info;
    if (status == u"client_review")
        return p.warning;
    if (status == u"approved")
        return p.success;
    if (status == u"rejected")
        return p.danger;
    if (status == u"expired")
        return withAlpha(p.textTertiary, 0.5);
    // Keys match exactly, case included, so "Sent" ends here too.
    return p.textTertiary;
}

QString formatQuotationDate(const std::optional<DateTime> &date)
{
    return date ? quotationDayText(date->date()) : QStringLiteral("-");
}

QString formatQuotationDateLocal(const std::optional<DateTime> &date)
{
    // The zone is converted before the day is taken, because that can move it: 20:00 UTC on 1
    // March is 2 March at UTC+8.
    return date ? quotationDayText(date->toLocal().date()) : QStringLiteral("-");
}

QString shortIdForDisplay(const QString &id)
{
    return id.left(8);
}

QString quotationClientDisplay(const Quotation &q)
{
    if (q.customerName && !q.customerName->isEmpty())
        return *q.customerName;
    return QStringLiteral("客户 ") + shortIdForDisplay(q.customerId);
}

QString clientDisplayName(const QString &name)
{
    // Trimming only decides whether the name is blank; a name that is kept keeps its outer spaces.
    return name.trimmed().isEmpty() ? QStringLiteral("未命名客户") : name;
}

QString quotationQuantityText(double quantity)
{
    // The bound keeps the cast within qint64 and sends infinity, which equals its own floor, to
    // the other branch. 1e15 itself therefore prints with two decimals.
    if (std::floor(quantity) == quantity && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'f', 2);
}

ValidUntilCheck validateValidUntil(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    // The back-reference \2 demands the same separator twice, so "2026-1231" fails. It takes up
    // group 4, which is why the day is group 5 and the time group 6.
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{4})(-?)(\\d{2})(\\2)(\\d{2})(?:[T ](\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?))?$"));
    const QString formatMessage = QStringLiteral("日期格式应为 yyyy-MM-dd");
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return {std::nullopt, formatMessage};
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(5).toInt());
    if (!date.isValid())
        return {std::nullopt, QStringLiteral("日期无效（示例：2026-12-31）")};
    if (m.capturedLength(6) > 0) {
        // The time is checked and then dropped: "2026-12-31T23:59" yields just the date, while
        // "2026-12-31T24:00" is refused.
        const QTime time = QTime::fromString(m.captured(6).left(5), QStringLiteral("HH:mm"));
        if (!time.isValid())
            return {std::nullopt, QStringLiteral("日期无效（示例：2026-12-31）")};
    }
    return {date, std::nullopt};
}

Json quotationEditPatch(const QuotationEditResult &r)
{
    Json patch = Json::object();
    // All three keys are written every time: a missing date becomes null, and empty terms or notes
    // become "" rather than being left out.
    patch["valid_until"] = r.validUntil ? Json(r.validUntil->toString(QStringLiteral("yyyy-MM-dd")).toStdString()) : Json();
    patch["terms"] = r.terms.toStdString();
    patch["notes"] = r.notes.toStdString();
    return patch;
}

RevisionNotifier &quotationsChanged()
{
    // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
    static auto *notifier = new RevisionNotifier;
    return *notifier;
}

QuotationStatusPill::QuotationStatusPill(QString status, QWidget *parent)
    : QWidget(parent)
    , m_status(std::move(status))
{
    setObjectName(QStringLiteral("quotationStatus"));
    // The label is painted, not held by a child widget, so assistive tools need it as the
    // accessible name. The status has no setter, so setting it once is enough.
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor QuotationStatusPill::tone() const
{
    return quotationStatusColor(m_status, AppPalette::of(this));
}

QSize QuotationStatusPill::sizeHint() const
{
    QFont f = font();
    // Must stay the same pixel size as in paintEvent, or the text no longer fits the measured
    // pill. The padding is 10 px left and right, 3 px above and below.
    f.setPixelSize(12);
    const QFontMetrics fm(f);
    return {fm.horizontalAdvance(text()) + 20, fm.height() + 6};
}

void QuotationStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = tone();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    // Scales the tone's own alpha, so a translucent tone gets a fainter tint: 0.5 gives 0.06.
    p.fillPath(path, withAlpha(c, c.alphaF() * 0.12));
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, text());
}

QCoro::Task<bool> runQuoteChange(QWidget *context, QuoteChange change)
{
    // The widget may be destroyed while the change is awaited. `change` is held by value in the
    // coroutine frame, so `run` and its captures outlast the suspension.
    QPointer<QWidget> guard(context);
    bool made = false;
    try {
        auto running = change.run();
        made = co_await running;
    } catch (...) {
        // Logged ahead of the guard check, so a throw is recorded even when the widget is gone.
        Logger::error(change.failureLog, change.logTag, describeException(std::current_exception()));
    }
    // This false does not mean the change failed; it may have gone through with nobody left to
    // tell.
    if (!guard)
        co_return false;
    if (!made) {
        showErrorToast(guard, change.failureText);
        co_return false;
    }
    showSuccessToast(guard, change.successText);
    co_return true;
}

QCoro::Task<bool> confirmQuotationSend(QWidget *context, const QString &quoteNumber)
{
    return showConfirmDialog(context, QStringLiteral("确认将 ") + quoteNumber + QStringLiteral(" 标记为已发送？"),
                             QStringLiteral("发送报价单"));
}

QCoro::Task<bool> confirmQuotationDelete(QWidget *context, const QString &quoteNumber)
{
    ConfirmDialogOptions options;
    options.destructive = true;
    return showConfirmDialog(context, QStringLiteral("确认删除草稿 ") + quoteNumber + QStringLiteral("？此操作不可撤销。"),
                             QStringLiteral("删除报价单"), options);
}

QuoteChange quotationSendChange(std::shared_ptr<QuoteDataSource> source, QString quotationId, QString logTag)
{
    QuoteChange change;
    // Nothing is sent until `run` is called. The captured shared_ptr keeps the data source alive
    // even if the screen that built the change closes first.
    change.run = [source = std::move(source), id = std::move(quotationId)] { return source->sendQuotation(id); };
    change.logTag = std::move(logTag);
    change.failureLog = QStringLiteral("发送报价单失败");
    change.failureText = QStringLiteral("发送失败，请稍后重试");
    change.successText = QStringLiteral("报价单已发送");
    return change;
}

QuoteChange quotationDeleteChange(std::shared_ptr<QuoteDataSource> source, QString quotationId, QString logTag)
{
    QuoteChange change;
    change.run = [source = std::move(source), id = std::move(quotationId)] { return source->deleteQuotation(id); };
    change.logTag = std::move(logTag);
    change.failureLog = QStringLiteral("删除报价单失败");
    // Shown both when deleteQuotation yields false and when it throws; only the throw also writes
    // failureLog.
    change.failureText = QStringLiteral("删除失败（仅草稿可删除）");
    change.successText = QStringLiteral("报价单已删除");
    return change;
}

} // namespace corvana

#include "moc_quote_view.cpp"
