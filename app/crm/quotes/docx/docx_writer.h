#pragma once

#include "app/core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <stdexcept>
#include <vector>

namespace corvana {

// A report that cannot be written: a block of the wrong kind, or more text
// than one document holds. The message is fit to show.
class DocxError : public std::runtime_error
{
public:
    explicit DocxError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One value's text is cut here; a document holds at most reportTextCap units of text.
inline constexpr qsizetype docxValueMaxLength = 4000;
inline constexpr qsizetype reportTextCap = 4'000'000;
inline constexpr int reportSectionCap = 40;
inline constexpr int reportColumnCap = 12;
inline constexpr int reportRowCap = 200;

// The first `length` UTF-16 units, one fewer when the cut would split a surrogate pair.
[[nodiscard]] QString leftWithoutSplittingPair(const QString &text, qsizetype length);
// Drops what XML 1.0 refuses in text: controls other than tab, line feed and
// carriage return, lone surrogates, U+FFFE and U+FFFF.
[[nodiscard]] QString stripXmlForbidden(const QString &text);
[[nodiscard]] QString xmlEscape(const QString &text);
// Null, maps and lists give ""; anything else its text form, trimmed and cut.
[[nodiscard]] QString docxValueText(const Json &value);

// Report documents: a line feed stays inside the one w:t.
[[nodiscard]] QString reportDocxRun(const QString &text, bool bold, int size);
[[nodiscard]] QString reportDocxParagraph(const QString &text, bool bold = false, bool centred = false, int size = 22);
// Bordered, one 2400-dxa column per header, an empty paragraph after it.
[[nodiscard]] QString reportDocxTable(const QStringList &headers, const std::vector<QStringList> &rows);

// Quotation documents: line feeds become w:br; the caller opens and closes the table.
[[nodiscard]] QString docxRun(const QString &text, bool bold, int size);
[[nodiscard]] QString docxParagraph(const QString &text, bool bold = false, bool centred = false, int size = 22);
[[nodiscard]] QString docxTableRow(const QStringList &cells, bool bold = false);

// The document part of a report: a title ("研究报告" when blank), the subtitle
// and up to 40 sections (maps of "heading", "paragraphs", "bullets", "quote",
// "code", "table"). Throws DocxError for a block of the wrong kind or past the text cap.
[[nodiscard]] QString researchReportDocumentXml(const QString &title, const Json &sections);
[[nodiscard]] QByteArray buildResearchReportDocx(const QString &title, const Json &sections);

// The three-part package: content types, the package relationship and the
// document part, Deflate, 0644, stamped with the time of writing.
[[nodiscard]] QByteArray packDocx(const QString &documentXml);

struct ReportDocxBuild
{
    QByteArray bytes{};
    QString error{}; // empty when the build went through
};
// The same build on a worker thread; never throws.
QCoro::Task<ReportDocxBuild> buildResearchReportDocxAsync(QString title, Json sections);

} // namespace corvana
