#pragma once

#include "app/crm/quotes/quote_records.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace corvana {

class ApiClient;

// Product id → the name printed in the quotation's table.
using QuotationProductName = std::function<QString(const QString &productId)>;

// The document part of one quotation: title, number, customer, the local
// date of creation (today without one), validity ("长期有效" without one), the
// item table with its "合计" row, then terms and notes when not empty.
[[nodiscard]] QString quotationDocumentXml(const Quotation &quotation, const std::optional<QString> &customerName,
                                           const QuotationProductName &productName);
[[nodiscard]] QByteArray buildQuotationDocx(const Quotation &quotation, const std::optional<QString> &customerName,
                                            const QuotationProductName &productName);

// "quotation_" + the number with every character outside A-Z, a-z, 0-9, "_"
// and "-" replaced by "_" + ".docx".
[[nodiscard]] QString quotationDocxFileName(const QString &quoteNumber);
// A day as "yyyy-MM-dd", as the document and the screens show it.
[[nodiscard]] QString quotationDayText(const QDate &day);
// `path` with ".docx" added when it does not end so (any case).
[[nodiscard]] QString withDocxSuffix(const QString &path);

// Writes the bytes over `path` in one step (QSaveFile): a failure keeps the
// earlier file. False, with the reason in `error`.
bool writeQuotationDocxFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// GET /api/v1/quotations/{id}/docx with "device_id", streamed into a private
// temporary file and moved over `targetPath` only on 200, so a failed or
// stalled download keeps the earlier file. The written path; none when the
// request was cancelled, or (logged as "下载报价单 Word") when the answer was no
// document or the file could not be placed. Other HTTP failures (no connection,
// the receive time-out, an error status) reach the caller as HttpError.
QCoro::Task<std::optional<QString>> downloadQuotationDocx(ApiClient &api, QString quotationId, QString targetPath,
                                                          std::chrono::milliseconds receiveTimeout =
                                                              std::chrono::seconds(60));

} // namespace corvana
