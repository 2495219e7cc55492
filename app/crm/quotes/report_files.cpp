/*
 * Names report files, picks the folder they go to and writes them, and matches typed text to sales
 * stages. A name is built from a cleaned title or period plus the local time, made unique by
 * unusedReportFileName, and then handed to saveReportDocx. The two folder resolvers are
 * process-wide and returned by reference, so assigning to one changes the folder for later calls.
 */
#include "app/crm/quotes/report_files.h"

#include "app/core/date_time.h"
#include "app/core/private_files.h"
#include "app/crm/deals/stages/sales_stage.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace corvana {

namespace {

// Anything else that is not a separator is dropped, so "v1.2" becomes "v12".
bool isNameCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'
           || (c >= 0x4E00 && c <= 0x9FA5);
}

bool isSeparatorCharacter(QChar c)
{
    return c.isSpace() || QStringView(u"/\\:*?\"<>|").contains(c);
}

QString datePart(const DateTime &t)
{
    return QString::number(t.year()) + twoDigits(t.month()) + twoDigits(t.day());
}

QCoro::Task<QString> defaultExportDir()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        co_return downloads;
    co_return privateTempFolder();
}

QCoro::Task<QString> defaultWarReportDir()
{
    QString folder;
    try {
        // The export resolver is looked up at each call, so replacing it moves war reports too,
        // unless their own resolver was replaced. If it throws or gives an empty path, the private
        // temporary folder is used.
        auto resolving = docxExportDirResolver()();
        folder = co_await resolving;
    } catch (...) {
        folder.clear();
    }
    co_return folder.isEmpty() ? privateTempFolder() : folder;
}

} // namespace

// Each run of separators becomes one underscore: "Q1 / 2025 (A)" gives "Q1_2025_A". A dropped
// character ends the run, so "a ( b" gives "a__b". Text with nothing usable gives an empty string.
QString cleanReportFileNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (isSeparatorCharacter(c)) {
            if (!inRun)
                out += u'_';
            inRun = true;
            continue;
        }
        inRun = false;
        if (isNameCharacter(c.unicode()))
            out += c;
    }
    return out;
}

QString warReportDocxFileName(const QString &periodLabel)
{
    const DateTime now = DateTime::now().toLocal();
    return QStringLiteral("战报-") + cleanReportFileNamePart(periodLabel) + u'-' + datePart(now) + u'_'
           + twoDigits(now.hour()) + twoDigits(now.minute()) + twoDigits(now.second()) + QStringLiteral(".docx");
}

QString researchReportDocxFileName(const QString &title)
{
    // Cut after cleaning, so the 40 characters are ones that appear in the name. No surrogate
    // survives the cleaning, so the cut cannot split a pair.
    QString part = cleanReportFileNamePart(title).left(40);
    if (part.isEmpty())
        part = QStringLiteral("研究报告");
    const DateTime now = DateTime::now().toLocal();
    return QStringLiteral("澜序报告_") + part + u'_' + datePart(now) + u'_' + twoDigits(now.hour())
           + twoDigits(now.minute()) + QStringLiteral(".docx");
}

// If "a.docx" exists, tries "a-2.docx", then "a-3.docx". No file is created to hold the name, and
// saveReportDocx replaces an existing file, so ask for the name just before saving.
QString unusedReportFileName(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place does not start an extension: ".docx" is all stem and becomes ".docx-2".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'-' + QString::number(n) + extension;
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

ReportDirResolver &docxExportDirResolver()
{
    static ReportDirResolver resolver = defaultExportDir;
    return resolver;
}

ReportDirResolver &warReportDirResolver()
{
    static ReportDirResolver resolver = defaultWarReportDir;
    return resolver;
}

QString tempExportDirectory()
{
    return privateTempFolder();
}

ReportSaveResult saveReportDocx(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString refused = QStringLiteral("文件名无效，未保存");
    if (folder.isEmpty() || name.isEmpty() || name == u"." || name == u".." || name.contains(u'/')
        || name.contains(u'\\') || name.contains(QChar(0)))
        return {{}, refused};
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("无法创建文件夹：") + folder};
    // Must follow mkpath, since a folder that does not exist has no canonical path. The parent of
    // the final path is compared with this value below.
    const QString target = QFileInfo(folder).canonicalFilePath();
    const QString path = QDir(target).filePath(name);
    const QFileInfo info(path);
    // A link would carry the write elsewhere (the save follows it).
    if (info.isSymLink() || QFileInfo(info.absolutePath()).canonicalFilePath() != target || info.isDir())
        return {{}, refused};
    QSaveFile file(path);
    // Without a successful commit, QSaveFile discards its temporary file and an earlier report
    // stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {{}, QStringLiteral("保存文件失败：") + file.errorString()};
    return {path, {}};
}

std::optional<QString> resolveSalesStageKey(const QString &text)
{
    const QString t = text.trimmed();
    const QStringList &keys = salesStageOrder();
    // Keys are tried before labels, so text that is itself a key is never taken for another
    // stage's label. Both matches are exact and case-sensitive after trimming.
    if (keys.contains(t))
        return t;
    for (const QString &key : keys)
        if (salesStageLabel(key) == t)
            return key;
    return std::nullopt;
}

QString salesStageChoiceText(const QString &key, const QString &label)
{
    return label + u'(' + key + u')';
}

} // namespace corvana
