/*
 * Turns a quotation into a Word file, either built on the device or fetched from the backend. The
 * local path runs from quotationDocumentXml through buildQuotationDocx, which packs the XML into
 * bytes, to writeQuotationDocxFile, which puts them on disk. The backend path is
 * downloadQuotationDocx alone, which goes through a private temporary file. Both touch the target
 * only as their last step, and nothing here keeps state between calls.
 */
#include "app/crm/quotes/quotation_docx.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/private_files.h"
#include "app/core/rest.h"
#include "app/crm/quotes/docx/docx_writer.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace corvana {

namespace {

QString plainAmount(double value)
{
    return QString::number(value, 'f', 2);
}

QString quantityText(double quantity)
{
    // Whole quantities print without decimals, so 3.0 gives "3". The bound of 1e15 keeps the cast
    // to qint64 in range and exact; larger, infinite and NaN values take the general format below.
    if (std::isfinite(quantity) && std::floor(quantity) == quantity && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3".
    return QString::number(quantity, 'g', 15);
}

} // namespace

QString quotationDocumentXml(const Quotation &q, const std::optional<QString> &customerName,
                             const QuotationProductName &productName)
{
    QString body;
    body += docxParagraph(QStringLiteral("销售报价单"), true, true, 36);
    body += docxParagraph(QStringLiteral("报价编号：") + q.quoteNumber, false, true);
    body += docxParagraph(QString());
    // The caller's name wins over the one stored in the quotation. An empty name counts as
    // missing, so "-" appears only when neither has text.
    QString customer = QStringLiteral("-");
    if (customerName && !customerName->isEmpty())
        customer = *customerName;
    else if (q.customerName && !q.customerName->isEmpty())
        customer = *q.customerName;
    body += docxParagraph(QStringLiteral("客户：") + customer);
    // The creation date is the user's own day, as the detail dialog shows it.
    const QDate created = q.createdAt ? q.createdAt->toLocal().date() : DateTime::now().toLocal().date();
    body += docxParagraph(QStringLiteral("报价日期：") + quotationDayText(created));
    // The expiry day is taken without toLocal(), unlike the creation date above.
    body += docxParagraph(QStringLiteral("有效期至：")
                          + (q.validUntil ? quotationDayText(q.validUntil->date()) : QStringLiteral("长期有效")));
    body += docxParagraph(QString());
    body += QStringLiteral("<w:tbl>");
    body += docxTableRow({QStringLiteral("产品/服务"), QStringLiteral("数量"), QStringLiteral("单价"),
                          QStringLiteral("小计")},
                         true);
    for (const QuotationItem &item : q.lineItems) {
        // Calling an empty std::function throws, so a missing lookup leaves the name blank; notes
        // then stand alone in their brackets.
        QString name = productName ? productName(item.productId) : QString();
        if (item.notes && !item.notes->isEmpty())
            name += QStringLiteral("（") + *item.notes + QStringLiteral("）");
        body += docxTableRow({name, quantityText(item.quantity), plainAmount(item.unitPrice), plainAmount(item.subtotal)});
    }
    // Prints the quotation's own total; the subtotals above are not added up here. The two empty
    // cells keep the row at the four columns of the header.
    body += docxTableRow({QStringLiteral("合计"), QString(), QString(), plainAmount(q.total)}, true);
    body += QStringLiteral("</w:tbl>");
    body += docxParagraph(QString());
    if (q.terms && !q.terms->isEmpty()) {
        body += docxParagraph(QStringLiteral("条款"), true);
        body += docxParagraph(*q.terms);
    }
    if (q.notes && !q.notes->isEmpty()) {
        body += docxParagraph(QStringLiteral("备注"), true);
        body += docxParagraph(*q.notes);
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                          "<w:body>")
        + body + QStringLiteral("</w:body></w:document>");
}

QByteArray buildQuotationDocx(const Quotation &quotation, const std::optional<QString> &customerName,
                              const QuotationProductName &productName)
{
    return packDocx(quotationDocumentXml(quotation, customerName, productName));
}

QString quotationDocxFileName(const QString &quoteNumber)
{
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9_-]"));
    QString name = quoteNumber;
    // Replaces one for one, so "A/1 b" becomes "A_1_b", and numbers that differ only in replaced
    // characters share a file name.
    name.replace(outside, QStringLiteral("_"));
    return QStringLiteral("quotation_") + name + QStringLiteral(".docx");
}

QString withDocxSuffix(const QString &path)
{
    return path.endsWith(QStringLiteral(".docx"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".docx");
}

bool writeQuotationDocxFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile out(path);
    // A short write counts as a failure too. The error text is copied before the pending write is
    // cancelled.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        if (error)
            *error = out.errorString();
        out.cancelWriting();
        return false;
    }
    // Until this commit the bytes sit in a temporary file, so the earlier file is still whole.
    if (!out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

QCoro::Task<std::optional<QString>> downloadQuotationDocx(ApiClient &api, QString quotationId, QString targetPath,
                                                          std::chrono::milliseconds receiveTimeout)
{
    const QString operation = QStringLiteral("下载报价单 Word");
    // The download truncates what it writes into: never the user's file.
    const QString temporary = createPrivateTempFile(QStringLiteral(".docx"));
    std::optional<QString> written;
    // Holds an HttpError back until the temporary file is removed; rethrowing inside the handler
    // would skip that clean-up.
    std::exception_ptr passOn;
    try {
        if (temporary.isEmpty())
            throw std::runtime_error("no private temporary folder");
        HttpRequest request = rest::deviceRequest(
            "GET", QStringLiteral("/api/v1/quotations/") + rest::pathSegment(quotationId) + QStringLiteral("/docx"));
        request.receiveTimeout = receiveTimeout;
        auto call = api.http().download(std::move(request), temporary);
        const HttpResponse response = co_await call;
        if (response.status != 200)
            throw std::runtime_error("unexpected status " + std::to_string(response.status));
        QString error;
        if (!replaceFromPrivateTemp(temporary, targetPath, &error))
            throw std::runtime_error("cannot write " + targetPath.toStdString() + ": " + error.toStdString());
        written = targetPath;
    } catch (const HttpError &error) {
        // A cancelled request is neither logged nor passed on: the caller just gets no path.
        if (error.kind() != HttpErrorKind::cancelled)
            passOn = std::current_exception();
    } catch (...) {
        // The runtime errors thrown above end here, so a missing temporary folder, a status other
        // than 200 that came back as a response, or a failed move all give none.
        logOperationError(std::current_exception(), operation);
    }
    if (!temporary.isEmpty())
        QFile::remove(temporary);
    if (passOn)
        std::rethrow_exception(passOn);
    co_return written;
}

QString quotationDayText(const QDate &day)
{
    return QString::number(day.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(day.month())
        + QLatin1Char('-') + twoDigits(day.day());
}

} // namespace corvana
