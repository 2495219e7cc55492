// The Word writer against its floors, medians of 5:
// - a 200-line quotation document (markup from the element builders, then the
//   package) against a bare libzip write of the same three parts;
// - a report at the table caps (40 sections of 12 × 200 cells) against the same
//   markup appended into one reserved QByteArray plus that bare write;
// - the report build's peak memory against the size of its document part.

#include "app/crm/quotes/docx/docx_writer.h"

#include <QElapsedTimer>
#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace corvana;

namespace {

// Timed cases pair the writer with a floor that does little more than append and compress, and
// medianMs runs both sides. The report case first builds its document part both ways and ends with
// exit code 1 if the bytes differ, since a ratio between different markup would mean nothing. The
// memory figure comes from Linux's /proc counters around one further build. Goals are printed and
// do not affect the exit code.
constexpr int runs = 5;

double medianMs(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 5 runs the index is 2, the third smallest time, so one or two slow runs cannot become
    // the result.
    return times[runs / 2];
}

const QByteArray contentTypes = QByteArrayLiteral(
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)");
// The target here and the part name in contentTypes must both match the entry name bareZip gives
// the document, or a reader would not find the main part.
const QByteArray rels = QByteArrayLiteral(
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");

// The floor's package: the same three parts, Deflate, no checks.
QByteArray bareZip(const QByteArray &document)
{
    zip_error_t error;
    zip_error_init(&error);
    // A growable source in memory, so no disk time enters the floor.
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the source. This extra one keeps the finished
    // bytes readable afterwards, until zip_source_free drops it.
    zip_source_keep(target);
    const QByteArray *parts[] = {&contentTypes, &rels, &document};
    const char *names[] = {"[Content_Types].xml", "_rels/.rels", "word/document.xml"};
    // The last argument of zip_source_buffer, 0, leaves the bytes owned by the caller and
    // uncopied. The three arrays must therefore outlive zip_close, which does the reading and
    // compressing.
    for (int i = 0; i < 3; ++i) {
        const zip_int64_t index = zip_file_add(
            archive, names[i], zip_source_buffer(archive, parts[i]->constData(), zip_uint64_t(parts[i]->size()), 0), 0);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    zip_close(archive);
    zip_source_open(target);
    // The position at the end is the package size, so the result is allocated once at its exact
    // length and then filled from the start.
    zip_source_seek(target, 0, SEEK_END);
    QByteArray bytes(qsizetype(zip_source_tell(target)), Qt::Uninitialized);
    zip_source_seek(target, 0, SEEK_SET);
    zip_source_read(target, bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}

// main calls this once off the clock for the floor's input, and again inside each timed writer
// run, so the cost of the element builders counts on the writer's side.
QString quotationMarkup()
{
    QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                 R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)");
    xml += docxParagraph(QStringLiteral("报价单 QUO-202503-0001"), true, true, 36);
    xml += QStringLiteral("<w:tbl>");
    xml += docxTableRow({QStringLiteral("产品"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("小计")}, true);
    // Row i has quantity i + 1 and a subtotal of 1999 times that: i = 2 gives 3 and ¥5997.00. The
    // newline in the first cell makes the builder handle a line break in every row.
    for (int i = 0; i < 200; ++i)
        xml += docxTableRow({QStringLiteral("企业版年费 %1\n含安装与培训").arg(i), QString::number(i + 1),
                             QStringLiteral("¥1,999.00"), QStringLiteral("¥%1.00").arg(1999 * (i + 1))});
    xml += QStringLiteral("</w:tbl></w:body></w:document>");
    return xml;
}

// Used by both cappedSections and cappedMarkupFloor, so the two sides carry identical text.
// Indices count from 0: cellText(0, 1, 2) gives 第0节 1 行 2 列.
QString cellText(int s, int r, int c)
{
    return QStringLiteral("第%1节 %2 行 %3 列").arg(s).arg(r).arg(c);
}

// Makes 40 × 200 × 12 = 96,000 body cells plus 40 × 12 = 480 header cells. The loop bounds and the
// header text must stay equal to those in cappedMarkupFloor, or main's comparison fails.
Json cappedSections()
{
    Json sections = Json::array();
    for (int s = 0; s < 40; ++s) {
        Json headers = Json::array();
        for (int c = 0; c < 12; ++c)
            headers.push_back(json::toStd(QStringLiteral("列%1").arg(c)));
        Json rows = Json::array();
        for (int r = 0; r < 200; ++r) {
            Json row = Json::array();
            for (int c = 0; c < 12; ++c)
                row.push_back(json::toStd(cellText(s, r, c)));
            rows.push_back(std::move(row));
        }
        sections.push_back(Json{{"table", Json{{"headers", headers}, {"rows", rows}}}});
    }
    return sections;
}

// The same markup straight into one reserved buffer (the texts need no escaping).
QByteArray cappedMarkupFloor(qsizetype reserve)
{
    QByteArray out;
    // main passes the size of the writer's own markup, so the appends below never have to grow and
    // move the buffer.
    out.reserve(reserve);
    // Sizes are in half-points, as WordprocessingML counts them: 36 is 18 pt and 20 is 10 pt.
    // Element order and spacing matter here, because main compares the result byte for byte.
    auto run = [&out](const QByteArray &text, bool bold, const char *size) {
        out += "<w:r><w:rPr>";
        if (bold)
            out += "<w:b/>";
        out += "<w:sz w:val=\"";
        out += size;
        out += "\"/><w:szCs w:val=\"";
        out += size;
        out += "\"/></w:rPr><w:t xml:space=\"preserve\">";
        out += text;
        out += "</w:t></w:r>";
    };
    out += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    out += R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)";
    run(QByteArray("报告"), true, "36");
    out += R"(</w:p><w:p><w:pPr><w:jc w:val="center"/></w:pPr>)";
    run(QByteArray("由澜序 Agent 整理生成"), false, "18");
    out += "</w:p>";
    const char *cellOpen = R"(<w:tc><w:tcPr><w:tcW w:w="2400" w:type="dxa"/></w:tcPr><w:p>)";
    for (int s = 0; s < 40; ++s) {
        out += "<w:tbl><w:tblPr><w:tblBorders>";
        for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            out += "<w:";
            out += side;
            out += R"( w:val="single" w:sz="4" w:space="0" w:color="999999"/>)";
        }
        out += "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (int c = 0; c < 12; ++c)
            out += R"(<w:gridCol w:w="2400"/>)";
        out += "</w:tblGrid><w:tr>";
        for (int c = 0; c < 12; ++c) {
            out += cellOpen;
            run(QStringLiteral("列%1").arg(c).toUtf8(), true, "20");
            out += "</w:p></w:tc>";
        }
        out += "</w:tr>";
        for (int r = 0; r < 200; ++r) {
            out += "<w:tr>";
            for (int c = 0; c < 12; ++c) {
                out += cellOpen;
                run(cellText(s, r, c).toUtf8(), false, "20");
                out += "</w:p></w:tc>";
            }
            out += "</w:tr>";
        }
        // The empty paragraph keeps consecutive tables apart; Word would otherwise join them.
        out += "</w:tbl><w:p/>";
    }
    // Page measures are twentieths of a point: 11906 by 16838 is A4, and a margin of 1440 is 72
    // pt, one inch.
    out += R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440"/></w:sectPr></w:body></w:document>)";
    return out;
}

// Peak resident memory since the last reset, in bytes (Linux).
qint64 peakRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel reports kB after a six-character label, so a line holding 2048 kB yields 2048 ×
    // 1024 = 2,097,152 bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

// Resident memory at this moment, parsed like the peak; -1 if the status cannot be read.
qint64 currentRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

// Writing 5 to clear_refs sets the kernel's peak mark back to the current resident size. If the
// file cannot be opened the old mark stays, and peakRss then still covers the earlier builds.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A ratio of 1.50 means half as much time again as the floor. A floor of zero prints 0.00 instead
// of dividing by it.
void report(const char *name, double value, double floor)
{
    std::printf("%-40s %9.2f ms   floor %9.2f ms   ratio %.2f (goal <= 1.50)\n", name, value, floor,
                floor > 0 ? value / floor : 0.0);
}

} // namespace

int main()
{
    // Quotation: the builders and the package against a bare write of the finished parts.
    const QByteArray quotationPart = quotationMarkup().toUtf8();
    // Holds each run's package, so replacing the previous one is part of the timed work on both
    // sides.
    QByteArray sink;
    const double quotation = medianMs([&] { sink = packDocx(quotationMarkup()); });
    const double quotationFloor = medianMs([&] { sink = bareZip(quotationPart); });
    report("quotation, 200 lines", quotation, quotationFloor);

    // Report at the caps: sections → markup → package, against one reserved buffer + bare write.
    const Json sections = cappedSections();
    // Built off the clock, this serves as the reference for the floor's bytes, the size to reserve
    // and the divisor of the memory ratio.
    const QByteArray ours = researchReportDocumentXml(QStringLiteral("报告"), sections).toUtf8();
    const QByteArray floorMarkup = cappedMarkupFloor(ours.size());
    if (floorMarkup != ours) {
        std::fprintf(stderr, "the floor's markup differs from the writer's\n");
        return 1;
    }
    const double capped = medianMs([&] { sink = buildResearchReportDocx(QStringLiteral("报告"), sections); });
    const double cappedFloor = medianMs([&] { sink = bareZip(cappedMarkupFloor(ours.size())); });
    report("report at the table caps (40x200x12)", capped, cappedFloor);

    // Peak memory of one report build above what the process held before.
    const qint64 before = currentRss();
    // The order matters: baseline first, then the reset, then one build, then the peak. Without
    // the reset the timed builds above could already have set a higher mark. The sections, both
    // markup copies and the last package are resident already and belong to the baseline.
    resetPeak();
    sink = buildResearchReportDocx(QStringLiteral("报告"), sections);
    const qint64 peak = peakRss() - before;
    // The ratio is extra peak bytes per byte of document markup: 30 MB above the baseline for a 10
    // MB part would print 3.00.
    std::printf("%-40s %9.1f MB   document part %6.1f MB   ratio %.2f (goal about 3)\n", "report build peak memory",
                double(peak) / 1e6, double(ours.size()) / 1e6, double(peak) / double(ours.size()));
    std::printf("package sizes: quotation %lld bytes, report %lld bytes\n", static_cast<long long>(quotationPart.size()),
                static_cast<long long>(sink.size()));
    return 0;
}
