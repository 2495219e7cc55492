#include "app/installation/feedback/diagnostics.h"

#include "app/agent/llm/web/web_search_tool.h"
#include "app/core/ecma_regex.h"
#include "app/core/feature_flags.h"
#include "app/core/json.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/token_store.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/toast.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace corvana {

namespace {

const QString kDiagnosticsTag = QStringLiteral("FeedbackDialog");
const QString kRule = QString(42, QLatin1Char('='));
constexpr qint64 kTailChunkBytes = 64 * 1024;

QString shortenedTelemetry(const QString &text)
{
    if (text.size() <= 2000)
        return text;
    return text.left(2000) + QStringLiteral("…（已截断）");
}

// Day files sort by name with ".log" as if "~" followed, so a day's rotated
// copies come before its current file.
QString logSortKey(const QString &name)
{
    return name.endsWith(QStringLiteral(".log")) ? name + QLatin1Char('~') : name;
}

QStringList splitLogLines(const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        *ok = false;
        return {};
    }
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.contains(QLatin1Char('\r')) ? text.split(breaks) : text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The last `wanted` lines of one file, read from its end in chunks; the rest
// of the file is never loaded.
QStringList tailOfFile(const QString &path, int wanted, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    qint64 position = file.size();
    QByteArray tail;
    // Counted per chunk as it arrives: the held tail is never scanned again.
    qsizetype lineFeeds = 0;
    qsizetype returns = 0;
    while (position > 0) {
        const qint64 step = std::min(kTailChunkBytes, position);
        position -= step;
        if (!file.seek(position)) {
            *ok = false;
            return {};
        }
        const QByteArray chunk = file.read(step);
        lineFeeds += chunk.count('\n');
        if (chunk.contains('\r'))
            returns += chunk.count('\r');
        tail.prepend(chunk);
        // LF, CRLF or CR: the larger count is the number of breaks. Enough
        // once more breaks than lines are held (the first piece may be cut).
        if (std::max(lineFeeds, returns) > qsizetype(wanted))
            break;
    }
    if (position > 0) {
        const qsizetype cut = tail.indexOf('\n');
        const qsizetype cr = tail.indexOf('\r');
        qsizetype first = cut < 0 ? cr : (cr < 0 ? cut : std::min(cut, cr));
        if (first < 0)
            return {};
        if (tail.at(first) == '\r' && first + 1 < tail.size() && tail.at(first + 1) == '\n')
            ++first;
        tail.remove(0, first + 1);
    }
    QStringList lines = splitLogLines(tail, ok);
    if (lines.size() > wanted)
        lines = lines.mid(lines.size() - wanted);
    return lines;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString maskLine(const QString &line, const DiagnosticsInfo &info)
{
    return maskContacts(maskSecrets(line, info.localModels, info.otherSecrets));
}

} // namespace

QStringList parseTelemetryQueue(const std::optional<QString> &raw)
{
    if (!raw || raw->trimmed().isEmpty())
        return {};
    const auto decoded = json::parse(*raw);
    if (!decoded || !decoded->is_array())
        return {shortenedTelemetry(*raw)};
    QStringList items;
    const std::size_t size = decoded->size();
    const std::size_t first = size > 20 ? size - 20 : 0;
    for (std::size_t i = first; i < size; ++i)
        items.append(json::dump((*decoded)[i]));
    return items;
}

QString maskSecrets(const QString &text, const std::vector<local_models::StoredModel> &localModels,
                    const QStringList &otherSecrets)
{
    QString masked = text;
    for (const auto &model : localModels)
        if (!model.config.apiKey.isEmpty())
            masked.replace(model.config.apiKey, QStringLiteral("***已脱敏***"));
    for (const QString &secret : otherSecrets)
        if (!secret.isEmpty())
            masked.replace(secret, QStringLiteral("***已脱敏***"));
    return masked;
}

namespace {

// The maskers write into the text being built: a log tail holds hundreds of
// contacts, and a string per piece of each would cost more than the matching.
void appendMaskedEmail(QStringView text, QString &out)
{
    const qsizetype at = text.indexOf(u'@');
    if (text.isEmpty() || at <= 0) {
        out += QLatin1String("***");
        return;
    }
    const QStringView local = text.left(at);
    if (local.size() > 1) {
        out += local.left(1);
        out += QLatin1String("***@");
    } else {
        out += QLatin1String("*@");
    }
    out += text.mid(at + 1);
}

void appendMaskedPhone(QStringView text, QString &out)
{
    if (text.isEmpty()) {
        out += QLatin1String("***");
        return;
    }
    QVarLengthArray<char16_t, 32> kept;
    for (const QChar c : text)
        if (!c.isSpace() && c != u'-')
            kept.append(c.unicode());
    const QStringView digits(kept.constData(), kept.size());
    if (digits.size() <= 6) {
        out += QLatin1String("***");
        return;
    }
    out += digits.left(3);
    out += QLatin1String("****");
    out += digits.right(4);
}

} // namespace

QString maskEmail(const QString &text)
{
    QString out;
    appendMaskedEmail(text, out);
    return out;
}

QString maskPhone(const QString &text)
{
    QString out;
    appendMaskedPhone(text, out);
    return out;
}

QString maskContacts(const QString &text)
{
    static const EcmaRegex email(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
    static const EcmaRegex phone(u"\\b1[3-9]\\d{9}\\b");
    const auto replaceEach = [](const QString &input, const EcmaRegex &pattern, void (*mask)(QStringView, QString &)) {
        QString out;
        out.reserve(input.size() + 64);
        qsizetype last = 0;
        auto matches = pattern.globalMatch(input);
        while (matches.hasNext()) {
            const auto match = matches.next();
            out += QStringView(input).mid(last, match.capturedStart() - last);
            mask(match.capturedView(), out);
            last = match.capturedEnd();
        }
        out += QStringView(input).mid(last);
        return out;
    };
    return replaceEach(replaceEach(text, email, appendMaskedEmail), phone, appendMaskedPhone);
}

QString maskBaseUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("(空)");
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QStringLiteral("(非标准 http 端点，已整体脱敏)");
    QString out = url.scheme() + QStringLiteral("://") + url.host();
    const int port = url.port(0);
    const int standard = url.scheme() == u"https" ? 443 : (url.scheme() == u"http" ? 80 : 0);
    if (port != 0 && port != standard)
        out += QLatin1Char(':') + QString::number(port);
    return out;
}

QString diagnosticsFileName(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QStringLiteral("corvana-diagnostic-") + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
           + twoDigits(d.month()) + twoDigits(d.day()) + QLatin1Char('-') + twoDigits(t.hour())
           + twoDigits(t.minute()) + QStringLiteral(".txt");
}

QStringList readRecentLogLinesIn(const QString &folder, int maxLines)
{
    static const QRegularExpression logName(QStringLiteral("^corvana-\\d{4}-\\d{2}-\\d{2}\\.log(\\.\\d+)?$"));
    if (folder.isEmpty() || maxLines <= 0)
        return {};
    QDir dir(folder);
    if (!dir.exists())
        return {};
    QStringList names;
    for (const QString &name : dir.entryList(QDir::Files))
        if (logName.match(name).hasMatch())
            names.append(name);
    if (names.isEmpty())
        return {};
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return logSortKey(a) < logSortKey(b); });
    if (names.size() > 3)
        names = names.mid(names.size() - 3);
    QList<QStringList> newestFirst;
    int held = 0;
    for (qsizetype i = names.size() - 1; i >= 0 && held < maxLines; --i) {
        bool ok = true;
        QStringList lines = tailOfFile(dir.filePath(names[i]), maxLines - held, &ok);
        if (!ok)
            return {};
        held += int(lines.size());
        newestFirst.append(lines);
    }
    QStringList lines;
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i)
        lines += newestFirst[i];
    if (lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines;
}

QCoro::Task<> waitForLogFlush()
{
    for (int pass = 0; pass < 100 && Logger::pendingCount() > 0; ++pass)
        co_await Logger::flush();
}

QCoro::Task<QStringList> readRecentLogLines(int maxLines)
{
    const QString folder = Logger::logDirectory();
    if (folder.isEmpty())
        co_return QStringList();
    co_await waitForLogFlush();
    auto reading = QtConcurrent::run([folder, maxLines] { return readRecentLogLinesIn(folder, maxLines); });
    QStringList lines = co_await reading;
    co_return lines;
}

QCoro::Task<DiagnosticsInfo> collectDiagnostics(std::optional<LogTailSupplier> logTail)
{
    DiagnosticsInfo info;
    info.tier = userTierName(UserTierState::current());
    if (info.tier.isEmpty())
        info.tier = QStringLiteral("unknown");
    try {
        info.localModels = co_await local_models::listLocalModels();
    } catch (const std::exception &error) {
        Logger::warning(QStringLiteral("诊断采集：BYOK 条目读取失败（降级为空）: ") + QString::fromUtf8(error.what()));
        info.localModels.clear();
    }
    std::optional<QString> raw;
    try {
        raw = PreferencesStore::instance().getString(QStringLiteral("local_telemetry_queue"));
    } catch (const std::exception &error) {
        Logger::warning(QStringLiteral("诊断采集：遥测队列读取失败（降级为空）: ") + QString::fromUtf8(error.what()));
    }
    if (logTail) {
        try {
            info.logTail = (*logTail)();
        } catch (const std::exception &error) {
            Logger::warning(QStringLiteral("诊断采集：日志尾部读取失败（降级占位）: ") + QString::fromUtf8(error.what()));
        }
    } else {
        const QStringList lines = co_await readRecentLogLines(300);
        if (!lines.isEmpty())
            info.logTail = lines.join(QLatin1Char('\n'));
    }
    // The secrets the report must never carry beyond the model keys.
    try {
        const std::optional<QString> access = co_await readAuthToken();
        const std::optional<QString> refresh = co_await readRefreshToken();
        const std::optional<QString> search = co_await WebSearchKey::read();
        for (const auto &secret : {access, refresh, search})
            if (secret && !secret->isEmpty())
                info.otherSecrets.append(*secret);
    } catch (const std::exception &error) {
        Logger::warning(QStringLiteral("诊断采集：密钥读取失败: ") + QString::fromUtf8(error.what()));
    }
    info.exportedAt = QDateTime::currentDateTime();
    info.telemetry = parseTelemetryQueue(raw);
    co_return info;
}

QString buildDiagnosticsText(const DiagnosticsInfo &info)
{
    QString out;
    const auto line = [&out](const QString &text) {
        out += text;
        out += QLatin1Char('\n');
    };
    const QDate d = info.exportedAt.date();
    const QTime t = info.exportedAt.time();
    line(QStringLiteral("澜序 Corvana 诊断信息"));
    line(kRule);
    line(QStringLiteral("导出时间: ") + QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month())
         + QLatin1Char('-') + twoDigits(d.day()) + QLatin1Char(' ') + twoDigits(t.hour()) + QLatin1Char(':')
         + twoDigits(t.minute()) + QLatin1Char(':') + twoDigits(t.second()));
    line(QStringLiteral("平台: ") + info.platform);
    line(QStringLiteral("构建模式: release/profile"));
    line(QStringLiteral("用户分层: ") + info.tier);
    line({});
    line(QStringLiteral("── BYOK 模型条目（本机直连，共 ") + QString::number(info.localModels.size())
         + QStringLiteral(" 条） ──"));
    if (info.localModels.empty())
        line(QStringLiteral("（本机未配置任何直连条目）"));
    int index = 1;
    for (const auto &model : info.localModels) {
        line(QStringLiteral("[") + QString::number(index++) + QStringLiteral("] slug: ") + model.id);
        line(QStringLiteral("    baseUrl: ") + maskBaseUrl(model.config.baseUrl));
        line(QStringLiteral("    model: ") + model.config.model);
        line(QStringLiteral("    protocol: ") + model.config.protocol);
        line(QStringLiteral("    supportsVision: ") + (model.config.supportsVision ? QStringLiteral("true")
                                                                                   : QStringLiteral("false")));
        line(QStringLiteral("    apiKey: ")
             + (model.config.apiKey.isEmpty()
                    ? QStringLiteral("未配置")
                    : QStringLiteral("已配置(len=") + QString::number(model.config.apiKey.size())
                          + QStringLiteral(")，内容不导出")));
    }
    line({});
    line(QStringLiteral("── 本地遥测（最近 ") + QString::number(info.telemetry.size()) + QStringLiteral(" 条） ──"));
    if (info.telemetry.isEmpty())
        line(QStringLiteral("（无遥测记录）"));
    for (qsizetype i = 0; i < info.telemetry.size(); ++i)
        line(QString::number(i + 1) + QStringLiteral(". ") + info.telemetry[i]);
    line({});
    line(QStringLiteral("── 日志尾部（最近 300 行） ──"));
    line(info.logTail ? maskContacts(*info.logTail) : QStringLiteral("（日志功能未启用）"));
    line({});
    line(QStringLiteral("── 完 ──"));
    line(QStringLiteral("说明：API Key 等敏感信息已脱敏（只含长度标记），Base URL 仅保留 host；日志中手机号/邮箱已掩码；本报告可安全分享给支持人员。"));
    return maskSecrets(out, info.localModels, info.otherSecrets);
}

FeedbackSnapshot composeFeedbackSnapshot(const QStringList &lines, const DiagnosticsInfo &info)
{
    QString out;
    out += QStringLiteral("澜序 Corvana 反馈诊断快照（随反馈自动附带，已脱敏）\n");
    out += kRule + QLatin1Char('\n');
    out += QLatin1Char('\n');
    out += QStringLiteral("── 最近模型错误上下文（[LLM_DIAG] 前后各 50 行） ──\n");
    FeedbackSnapshot snapshot;
    qsizetype found = -1;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains(QStringLiteral("[LLM_DIAG]"))) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        out += QStringLiteral("（最近无模型错误记录）");
    } else {
        snapshot.modelErrorLine = maskLine(lines[found], info);
        const qsizetype first = std::max<qsizetype>(0, found - 50);
        const qsizetype last = std::min<qsizetype>(found + 50, lines.size() - 1);
        // One pass over the block: no mask pattern and no key spans a line break.
        out += maskLine(lines.mid(first, last - first + 1).join(QLatin1Char('\n')), info) + QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    // Every piece is masked already (the headers hold no secret): the whole
    // needs no second pass.
    out += buildDiagnosticsText(info);
    QString text = std::move(out);
    if (text.size() > kSnapshotCharacterCap)
        text = text.left(kSnapshotCharacterCap - 16) + QStringLiteral("\n…（快照超 60KB 已截断）");
    snapshot.lineCount = int(text.count(QLatin1Char('\n')) + 1);
    snapshot.text = std::move(text);
    return snapshot;
}

QCoro::Task<FeedbackSnapshot> buildFeedbackSnapshot()
{
    const QStringList lines = co_await readRecentLogLines(400);
    const QStringList tail = lines.size() > 300 ? lines.mid(lines.size() - 300) : lines;
    std::optional<LogTailSupplier> supplier;
    if (!tail.isEmpty()) {
        const QString joined = tail.join(QLatin1Char('\n'));
        supplier = LogTailSupplier([joined] { return joined; });
    } else {
        supplier = LogTailSupplier([] { return QString(); });
    }
    DiagnosticsInfo info = co_await collectDiagnostics(supplier);
    if (tail.isEmpty())
        info.logTail.reset();
    co_return composeFeedbackSnapshot(lines, info);
}

QCoro::Task<> exportDiagnosticsFile(QWidget *context)
{
    QPointer<QWidget> guard(context);
    QByteArray bytes;
    QDateTime exportedAt = QDateTime::currentDateTime();
    bool failed = false;
    try {
        const DiagnosticsInfo info = co_await collectDiagnostics();
        exportedAt = info.exportedAt;
        bytes = buildDiagnosticsText(info).toUtf8();
    } catch (const std::exception &error) {
        Logger::error(QStringLiteral("诊断文件导出失败"), kDiagnosticsTag, QString::fromUtf8(error.what()));
        failed = true;
    }
    QString path;
    if (!failed) {
        FilePickerRequest request;
        request.purpose = QStringLiteral("diagnostics_export");
        request.title = QStringLiteral("导出诊断文件");
        request.nameFilter = QStringLiteral("文本 (*.txt)");
        path = pickFileToSave(guard, request, diagnosticsFileName(exportedAt));
        if (path.isEmpty())
            co_return;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            Logger::error(QStringLiteral("诊断文件导出失败"), kDiagnosticsTag, file.errorString());
            failed = true;
        }
    }
    if (!guard || !guard->isVisible())
        co_return;
    if (failed)
        showErrorToast(guard, QStringLiteral("导出失败，请重试"), {{}, QStringLiteral("诊断信息")});
    else
        showSuccessToast(guard, QStringLiteral("已导出：") + path, {QStringLiteral("诊断文件已导出")});
}

} // namespace corvana
