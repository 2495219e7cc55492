/*
 * Exports the client list either as a CSV built on the device or as a file fetched from the
 * server. startClientExport picks the route by data mode, asks for a choice, runs the export
 * behind a progress dialog and ends in a result dialog or an error toast. On the device, client
 * ids are listed once, read in pages, turned into cells and streamed through ClientsCsvWriter; the
 * server route saves the response bytes as they come. Both note the tenant generation at the start
 * and fail if it has changed by the time data arrives. Widgets can die during a wait, so they are
 * held by QPointer and tested again afterwards.
 */
#include "app/crm/clients/maintenance/client_export.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/date_time.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/rest.h"
#include "app/crm/clients/record/client_repository.h"
#include "app/crm/deals/stages/sales_stage.h"
#include "app/data/local_db/tenant_scope.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_reveal.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <deque>
#include <stdexcept>

namespace corvana {

namespace {

const QString kExportLogTag = QStringLiteral("LocalExport");
// Ids handed to one listByIds call, and also the step by which reported progress grows.
constexpr qint64 exportPageSize = 2000;
// Upper bound on page reads in flight. With the page being written, at most three pages are held
// at once, whatever the length of the list.
constexpr std::size_t pagesAhead = 2;
const QString exportPath = QStringLiteral("/api/v1/clients/export");
// Process-wide setting behind a function-local static, so it is built on first use. No value means
// the documents folder. setClientExportFolder writes it and clientExportFolder reads it, with no
// lock between them.
std::optional<QString> &folderOverride()
{
    static std::optional<QString> value;
    return value;
}

TextStyle exportSmallSecondary(const AppPalette &p)
{
    return textStyle(12, QFont::Normal, p.textSecondary);
}

// Spares signed numbers the apostrophe that appendCsvCell puts before formula-like text. "-12.5"
// and "+3" match; "1e5", ".5" and "-1,200" do not.
bool isPlainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?\d+(\.\d+)?$)"));
    return number.match(text).hasMatch();
}

// The second exemption from the apostrophe: digits, plus, minus, spaces and brackets only, so "+1
// (23) 45-67" stays as typed. The separate digit test is needed because the first pattern alone
// would also accept "+" or "--".
bool isPhoneNumber(const QString &text)
{
    static const QRegularExpression phone(QStringLiteral(R"(^[+\d \-()]+$)"));
    static const QRegularExpression digit(QStringLiteral(R"(\d)"));
    return phone.match(text).hasMatch() && digit.match(text).hasMatch();
}

// The separator is the ideographic comma, which appendCsvCell does not treat as a delimiter, so
// joining several values does not by itself force the cell into quotes.
QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral("、"));
}

// Finds the client's value for a custom column by id. The first match decides the cell, even when
// it is empty; a client with no value for the column gets an empty cell.
QString customCellText(const Client &client, const ClientColumn &column)
{
    for (const ClientCustomFieldValue &value : client.customFields) {
        if (value.customFieldId != column.id)
            continue;
        const QString raw = value.fieldValue.value_or(QString());
        if (raw.isEmpty())
            return QString();
        // A checkbox value may hold several choices as a JSON array, which becomes one joined
        // text. Text that does not parse, or parses to something other than an array, falls
        // through and is exported raw.
        if (column.customType == u"checkbox") {
            const std::optional<Json> parsed = json::parse(raw);
            if (parsed && parsed->is_array()) {
                QStringList parts;
                for (const Json &item : *parsed)
                    parts.append(json::textOf(item));
                return joined(parts);
            }
        }
        return raw;
    }
    return QString();
}

// One cell as csvEscape gives it, appended in place: a long export builds
// one text per page instead of a list and a copy per cell.
void appendCsvCell(QString &out, const QString &text)
{
    // Quoting has to be decided before anything is appended, because the opening quote comes first
    // and out may already hold earlier cells.
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quoted = true;
            break;
        }
    }
    if (quoted)
        out += QLatin1Char('"');
    // front() needs a non-empty text. The cheap first-character test also keeps the two regular
    // expressions from running on ordinary cells.
    if (!text.isEmpty()) {
        const QChar first = text.front();
        const bool formulaStart = first == u'=' || first == u'+' || first == u'-' || first == u'@';
        // The apostrophe goes in after the opening quote, so it belongs to the cell's value:
        // =A1,B2 becomes "'=A1,B2" with the quotes around both.
        if (formulaStart && !isPlainNumber(text) && !isPhoneNumber(text))
            out += QLatin1Char('\'');
    }
    // Without a delimiter, quote or line break there is nothing to double, so the text is appended
    // in one piece.
    if (!quoted) {
        out += text;
        return;
    }
    // Each inner quote is written twice, as CSV readers expect: say "hi" becomes "say ""hi""".
    for (const QChar c : text) {
        if (c == u'"')
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

// Labels pass through the same escaping as the data cells, since a renamed column may contain a
// comma or a quote.
QByteArray headerLine(const ClientColumns &columns)
{
    QString line;
    for (const ClientColumn &c : columns) {
        if (!line.isEmpty())
            line += QLatin1Char(',');
        appendCsvCell(line, c.displayLabel());
    }
    return (line + QLatin1Char('\n')).toUtf8();
}

// Lets spreadsheet programs recognise the file as UTF-8; without it some of them read Chinese text
// in the system's legacy code page. It belongs at the very start of the file, once.
const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

void showExportError(QWidget *context, const QString &text)
{
    ErrorToastOptions options;
    options.title = QStringLiteral("导出失败");
    showErrorToast(context, text, options);
}

// Writes the bytes into a new file of the export folder; the path, or throws.
QString saveExportBytes(const QByteArray &bytes, const QString &extension)
{
    const QString path = clientExportPath(clientExportFolder(), extension, QDateTime::currentMSecsSinceEpoch());
    // QSaveFile writes to a temporary file and renames it on commit, so a half-written export
    // never appears under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error((QStringLiteral("无法写入导出文件: ") + file.errorString()).toStdString());
    // The order matters: a short write skips commit() and throws, and the QSaveFile's destructor
    // then discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error((QStringLiteral("无法写入导出文件: ") + file.errorString()).toStdString());
    return path;
}

// Builds one tappable option of a choice dialog. The object name identifies the card in the widget
// tree, while the title doubles as its accessible name.
QWidget *choiceCard(Glyph glyph, const QString &title, const QString &note, std::function<void()> onTap,
                    const QString &name)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(12);
    row->addWidget(IconButton::mark(glyph, 22, &AppPalette::accent, content));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new StyledLabel(title, [](const AppPalette &p) { return textStyle(14, QFont::DemiBold, p.textPrimary); },
                                     content));
    auto *sub = new StyledLabel(note, exportSmallSecondary, content);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto *card = new CorvanaCard(content, CorvanaCardVariant::interactive, std::move(onTap));
    card->setObjectName(name);
    card->setAccessibleName(title);
    return card;
}

// Makes the handler that ends a choice dialog with a code: 0 for cancel, 1 for CSV, 2 for xlsx.
// Several handlers can fire for one dialog, so the first one wins and later ones do nothing, also
// once the route has been deleted.
std::function<void()> finisher(QPointer<DialogRoute> route, int code)
{
    return [route, code] {
        if (route && !route->isFinished())
            route->finish(code);
    };
}

} // namespace

// ---------------------------------------------------------------- the file

ClientColumns exportColumnsFor(const ClientColumns &columns)
{
    ClientColumns out = visibleColumns(columns);
    if (!out.empty())
        return out;
    // With every column hidden, the list's own "name" column is used despite being hidden, which
    // keeps its label.
    if (const ClientColumn *name = findColumn(columns, QStringLiteral("name")))
        return {*name};
    // Last resort when the list has no "name" column at all: one is made up, so the result is
    // never empty and the file always has a header cell.
    ClientColumn made;
    made.id = QStringLiteral("name");
    made.defaultLabel = QStringLiteral("客户名称");
    made.width = 120;
    made.visible = true;
    return {made};
}

namespace {

// Where a column's cells come from, found once per export instead of
// comparing the column's id for every cell.
enum class CellSource {
    name, level, stage, industry, size, mainBusiness, phone, website, city, address, contacts, projects,
    contracts, followups, latestFollowup, lastActivity, createdAt, owner, tags, notes, custom, none
};

// Built-in ids are looked up before isCustom is considered, so a custom column sharing a built-in
// id would show the built-in field. An unknown id that is not custom gives none, whose cells are
// empty but keep their place in the row.
CellSource cellSourceOf(const ClientColumn &column)
{
    static const QHash<QString, CellSource> sources{
        {QStringLiteral("name"), CellSource::name},
        {QStringLiteral("level"), CellSource::level},
        {QStringLiteral("stage"), CellSource::stage},
        {QStringLiteral("industry"), CellSource::industry},
        {QStringLiteral("size"), CellSource::size},
        {QStringLiteral("mainBusiness"), CellSource::mainBusiness},
        {QStringLiteral("phone"), CellSource::phone},
        {QStringLiteral("website"), CellSource::website},
        {QStringLiteral("city"), CellSource::city},
        {QStringLiteral("address"), CellSource::address},
        {QStringLiteral("contacts"), CellSource::contacts},
        {QStringLiteral("projects"), CellSource::projects},
        {QStringLiteral("contracts"), CellSource::contracts},
        {QStringLiteral("followups"), CellSource::followups},
        {QStringLiteral("latestFollowup"), CellSource::latestFollowup},
        {QStringLiteral("lastActivity"), CellSource::lastActivity},
        {QStringLiteral("createdAt"), CellSource::createdAt},
        {QStringLiteral("owner"), CellSource::owner},
        {QStringLiteral("tags"), CellSource::tags},
        {QStringLiteral("notes"), CellSource::notes},
    };
    const auto found = sources.constFind(column.id);
    if (found != sources.cend())
        return *found;
    return column.isCustom ? CellSource::custom : CellSource::none;
}

// Turns one field into unescaped text; escaping is left to appendCsvCell. An absent optional
// becomes an empty cell. The column itself matters only for custom fields, where its id and type
// are needed.
QString cellText(const Client &c, CellSource source, const ClientColumn &column)
{
    auto text = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    switch (source) {
    case CellSource::name:
        return c.name;
    case CellSource::level:
        return text(c.customerLevel);
    case CellSource::stage:
        // An empty stage counts as no stage, so salesStageLabel is only asked about real text.
        return c.defaultProjectStage && !c.defaultProjectStage->isEmpty() ? salesStageLabel(*c.defaultProjectStage)
                                                                          : QString();
    case CellSource::industry:
        return text(c.industry);
    case CellSource::size:
        return text(c.size);
    case CellSource::mainBusiness:
        return text(c.mainBusiness);
    case CellSource::phone:
        return text(c.phone);
    case CellSource::website:
        return text(c.website);
    case CellSource::city:
        return text(c.city);
    case CellSource::address:
        return text(c.address);
    case CellSource::contacts: {
        QStringList names;
        for (const ContactBrief &b : c.contactsBrief)
            names.append(b.name);
        return joined(names);
    }
    case CellSource::projects:
        return QString::number(c.activeProjectCount);
    case CellSource::contracts:
        return QString::number(c.contractCount);
    case CellSource::followups:
        return QString::number(c.followupCount);
    case CellSource::latestFollowup:
        return text(c.latestFollowupSummary);
    case CellSource::lastActivity:
        return c.lastActivityAt ? formatLocalDateTime(*c.lastActivityAt) : QString();
    case CellSource::createdAt:
        return formatLocalDateTime(c.createdAt);
    case CellSource::owner:
        return text(c.ownerName);
    case CellSource::tags:
        return joined(c.tags);
    case CellSource::notes:
        return text(c.notes);
    case CellSource::custom:
        return customCellText(c, column);
    case CellSource::none:
        break;
    }
    return QString();
}

// Produces the data lines of one page, each ended by LF. No clients gives no bytes, so an empty
// page adds nothing to the file.
QByteArray rowLines(const std::vector<Client> &clients, const ClientColumns &columns)
{
    // Runs parallel to columns: sources[i] belongs to columns[i] for every row below.
    std::vector<CellSource> sources;
    sources.reserve(columns.size());
    for (const ClientColumn &c : columns)
        sources.push_back(cellSourceOf(c));
    QString text;
    // Only a capacity hint to save reallocations; longer rows simply make the string grow.
    text.reserve(qsizetype(clients.size()) * 128);
    for (const Client &client : clients) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // The comma depends on the position, not on what has been written, so a row whose
            // first cell is empty still starts with its comma and the later cells stay under their
            // headers.
            if (i > 0)
                text += QLatin1Char(',');
            appendCsvCell(text, cellText(client, sources[i], columns[i]));
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace

QString exportCellText(const Client &c, const ClientColumn &column)
{
    return cellText(c, cellSourceOf(column), column);
}

// Goes through the same routine as the file's cells, so its result is exactly what an export
// writes for that text.
QString csvEscape(const QString &raw)
{
    QString out;
    appendCsvCell(out, raw);
    return out;
}

// Gives the same bytes that ClientsCsvWriter produces with open() followed by write() of the same
// clients, but all in memory.
QByteArray buildClientsCsv(const ClientColumns &exportColumns, const std::vector<Client> &clients)
{
    return byteOrderMark + headerLine(exportColumns) + rowLines(clients, exportColumns);
}

// Only remembers the target and the columns; nothing touches the disk until open().
ClientsCsvWriter::ClientsCsvWriter(const QString &path, ClientColumns exportColumns)
    : m_file(std::make_unique<QSaveFile>(path))
    , m_columns(std::move(exportColumns))
{
}

// Has to be defined where QSaveFile is a complete type, because the header only declares it and
// the unique_ptr deletes it here.
ClientsCsvWriter::~ClientsCsvWriter()
{
    // Not committed: the temporary goes, the target is never touched.
    if (m_file->isOpen())
        m_file->cancelWriting();
}

// A short write counts as a failure too, so a full disk raises instead of leaving a truncated page
// behind.
void ClientsCsvWriter::put(const QByteArray &bytes)
{
    if (m_file->write(bytes) != bytes.size())
        throw std::runtime_error((QStringLiteral("写入导出文件失败: ") + m_file->errorString()).toStdString());
}

// Must come before write() and be called once per writer, since it also puts the byte-order mark
// and the header in front of the rows.
void ClientsCsvWriter::open()
{
    if (!m_file->open(QIODevice::WriteOnly))
        throw std::runtime_error((QStringLiteral("无法创建导出文件: ") + m_file->errorString()).toStdString());
    put(byteOrderMark + headerLine(m_columns));
}

// Uses the columns the header was made from, so cells and headings line up. The row count grows
// only after the bytes were accepted.
void ClientsCsvWriter::write(const std::vector<Client> &clients)
{
    put(rowLines(clients, m_columns));
    m_rows += qint64(clients.size());
}

// Renames the temporary file onto the target path; until this succeeds no finished file exists
// there. It ends the writer's use, as the file is closed afterwards.
void ClientsCsvWriter::commit()
{
    if (!m_file->commit())
        throw std::runtime_error((QStringLiteral("保存导出文件失败: ") + m_file->errorString()).toStdString());
}

QString clientExportFolder()
{
    // The folder is resolved on each call, so an override set between two exports applies to the
    // second. mkpath also succeeds when the folder already exists.
    const QString folder = folderOverride().value_or(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (!QDir().mkpath(folder))
        throw std::runtime_error((QStringLiteral("无法创建导出文件夹: ") + folder).toStdString());
    return folder;
}

// Takes effect for the whole process and for both export routes, because both ask
// clientExportFolder() for their target.
void setClientExportFolder(std::optional<QString> folder)
{
    folderOverride() = std::move(folder);
}

// Tries names until one is free: with nowMs 1000 and clients_export_1000.csv present, the result
// is clients_export_1001.csv. An existing .xlsx with the same number does not block a .csv. The
// name is not reserved, only tested.
QString clientExportPath(const QString &folder, const QString &extension, qint64 nowMs)
{
    for (qint64 ms = nowMs;; ++ms) {
        const QString path = folder + QStringLiteral("/clients_export_") + QString::number(ms) + QLatin1Char('.') + extension;
        if (!QFileInfo::exists(path))
            return path;
    }
}

// ---------------------------------------------------------------- server

QCoro::Task<ClientExportResult> apiExportClients(bool enableAi, QMap<QString, QString> filterParameters, QString format)
{
    ClientExportResult result;
    HttpRequest r = rest::deviceRequest("GET", exportPath);
    r.query.append({QStringLiteral("format"), format});
    r.query.append({QStringLiteral("enable_ai"), enableAi ? QStringLiteral("true") : QStringLiteral("false")});
    r.query.append({QStringLiteral("preview"), QStringLiteral("false")});
    // Filters without a value are left out of the query string rather than sent as empty
    // parameters.
    for (auto it = filterParameters.cbegin(); it != filterParameters.cend(); ++it)
        if (!it.value().isEmpty())
            r.query.append({it.key(), it.value()});
    // An xlsx file is binary, so the body has to arrive as raw bytes and go to disk undecoded.
    r.responseType = ResponseType::bytes;
    // Up to five minutes of waiting for data, since the server prepares the whole file for this
    // one request.
    r.receiveTimeout = std::chrono::seconds(300);
    // The file is the space's it was asked in: after a switch it is not saved.
    const quint64 scope = TenantScope::generation();
    try {
        auto call = ApiClient::instance().fetch(std::move(r));
        const HttpResponse response = co_await call;
        if (!rest::isSuccess(response)) {
            result.message = QStringLiteral("导出失败，请重试");
            co_return result;
        }
        // The throw lands in the catch-all below: it is logged and the caller gets the general
        // failure message, with nothing written to disk.
        if (TenantScope::generation() != scope)
            throw std::runtime_error("空间已切换，导出中止");
        // Only "xlsx" gives that extension; any other format is saved as .csv, though the server
        // was sent the format as given.
        const QString path = saveExportBytes(response.body, format == u"xlsx" ? QStringLiteral("xlsx") : QStringLiteral("csv"));
        result.success = true;
        result.filepath = path;
        result.filename = fileNameOf(path);
        co_return result;
    } catch (const HttpError &error) {
        // A cancelled request is reported to the caller but not logged as an error.
        if (error.kind() == HttpErrorKind::cancelled) {
            result.message = QStringLiteral("导出已取消");
        } else {
            const HttpError readable = rest::withReadableErrorBody(error);
            logApiError(readable, QStringLiteral("导出客户"));
            result.message = apiErrorMessage(readable, QStringLiteral("导出失败"));
        }
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("导出客户"));
        result.message = QStringLiteral("导出失败");
    }
    co_return result;
}

// ---------------------------------------------------------------- progress

ExportProgressDialog::ExportProgressDialog(QWidget *context)
    : ProgressDialog(context, QStringLiteral("exportProgress"), std::nullopt, QStringLiteral("正在导出..."))
{
}

// Shows, for example, "2000 / 4500" after the first page of 4500 clients.
void ExportProgressDialog::setProgress(qint64 done, qint64 total)
{
    setDetail(QStringLiteral("%1 / %2").arg(done).arg(total));
}

// Null both when no progress dialog is on screen and when the one shown is of another kind.
ExportProgressDialog *ExportProgressDialog::current()
{
    return dynamic_cast<ExportProgressDialog *>(shown());
}

// ---------------------------------------------------------------- dialogs

// The export choice dialogs' frame: one "取消" action; closing or dismissing answers 0.
void presentChoiceFrame(DialogRoute *route, const QString &title, QWidget *body, int width)
{
    // The cancel button, the frame's close control and a dismissal all finish with 0, so callers
    // need only one test for "no choice made".
    QPointer<DialogRoute> guard(route);
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), finisher(guard, 0), CorvanaButtonVariant::ghost,
                                     CorvanaButtonSize::small);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    DialogFrame::Options options;
    options.title = title;
    options.content = body;
    options.actions = {cancel};
    options.width = width;
    options.onClose = finisher(guard, 0);
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(finisher(guard, 0));
    ThemeProvider::restyleTree(route);
    route->present();
}


QCoro::Task<std::optional<ExportChoice>> showLocalExportDialog(QWidget *context)
{
    auto *route = new DialogRoute(context);
    route->setObjectName(QStringLiteral("localExportDialog"));
    QPointer<DialogRoute> guard(route);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(choiceCard(Glyph::document, QStringLiteral("CSV (.csv)"),
                                 QStringLiteral("本地数据直接导出，不消耗积分；xlsx 请使用云端模式"), finisher(guard, 1),
                                 QStringLiteral("exportCsvChoice")));
    presentChoiceFrame(route, QStringLiteral("导出客户列表（本地）"), body, 440);
    auto answering = route->answer();
    // Code 1 comes from the CSV card; everything else means cancelled. The AI flag keeps its
    // default of false, as the local export has no such option.
    const int code = co_await answering;
    if (code != 1)
        co_return std::nullopt;
    ExportChoice choice;
    choice.format = QStringLiteral("csv");
    co_return choice;
}

QCoro::Task<std::optional<ExportChoice>> showServerExportDialog(QWidget *context)
{
    auto *route = new DialogRoute(context);
    route->setObjectName(QStringLiteral("serverExportDialog"));
    QPointer<DialogRoute> guard(route);
    // Shared between the switch's callback and this coroutine, so the value can still be read
    // after the dialog and its switch have gone.
    auto enableAi = std::make_shared<bool>(false);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new StyledLabel(QStringLiteral("选择导出格式："), [](const AppPalette &p) {
        return textStyle(13, QFont::DemiBold, p.textPrimary);
    }, body));
    column->addWidget(choiceCard(Glyph::table, QStringLiteral("Excel (.xlsx)"), QStringLiteral("推荐，支持样式和数据格式"),
                                 finisher(guard, 2), QStringLiteral("exportXlsxChoice")));
    column->addWidget(choiceCard(Glyph::document, QStringLiteral("CSV (.csv)"), QStringLiteral("通用格式，便于导入其他系统"),
                                 finisher(guard, 1), QStringLiteral("exportCsvChoice")));
    auto *info = new TintedNote(Glyph::infoOutline,
                                QStringLiteral("导出的列由服务端固定模板决定，不跟随「自定义列显示」里的列显隐、列顺序和列重命名，"
                                               "也不含自定义字段列。筛选条件会一并生效。"),
                                &AppPalette::info, body);
    info->setObjectName(QStringLiteral("exportServerNote"));
    column->addWidget(info);
    auto *aiRow = new QWidget(body);
    auto *ai = new QHBoxLayout(aiRow);
    ai->setContentsMargins(0, 4, 0, 0);
    auto *aiTexts = new QVBoxLayout;
    aiTexts->setSpacing(2);
    aiTexts->addWidget(new StyledLabel(QStringLiteral("启用AI增强导出"), [](const AppPalette &p) {
        return textStyle(14, QFont::Medium, p.textPrimary);
    }, aiRow));
    aiTexts->addWidget(new StyledLabel(QStringLiteral("智能列映射、格式优化"), exportSmallSecondary, aiRow));
    ai->addLayout(aiTexts, 1);
    auto *toggle = new ToggleSwitch(false, [enableAi](bool on) { *enableAi = on; }, aiRow);
    toggle->setObjectName(QStringLiteral("exportAiSwitch"));
    ai->addWidget(toggle, 0, Qt::AlignVCenter);
    column->addWidget(aiRow);
    presentChoiceFrame(route, QStringLiteral("导出客户列表"), body, 480);
    auto answering = route->answer();
    const int code = co_await answering;
    // 1 is CSV and 2 is xlsx; any other code returns no choice, and the position of the AI switch
    // is then dropped.
    if (code != 1 && code != 2)
        co_return std::nullopt;
    ExportChoice choice;
    choice.format = code == 2 ? QStringLiteral("xlsx") : QStringLiteral("csv");
    choice.enableAi = *enableAi;
    co_return choice;
}

namespace {

// Shared by the result dialog's handlers and the running openExportFolder coroutine. The widgets
// are held by QPointer, not owned: the handlers inside them keep this state alive, and each
// pointer reads null once its widget is deleted.
struct ResultDialogState
{
    QPointer<DialogRoute> route;
    QPointer<CorvanaButton> open;
    QPointer<CorvanaButton> close;
    QPointer<IconButton> closeIcon;
    QString path;
    bool opening = false;
};

void setOpening(const std::shared_ptr<ResultDialogState> &state, bool opening);

// Opens the file's folder and closes the dialog on success. On failure the dialog stays, its
// buttons work again and a toast names the folder to open by hand. The flag is set before the
// first suspension, so a second click during the wait returns at once.
QCoro::Task<> openExportFolder(std::shared_ptr<ResultDialogState> state)
{
    if (state->opening)
        co_return;
    setOpening(state, true);
    std::optional<QString> failure;
    try {
        auto revealing = revealInFileManager(state->path);
        failure = co_await revealing;
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The dialog may have been finished or deleted by something else during the wait; then neither
    // the buttons nor a toast are touched.
    if (!state->route || state->route->isFinished())
        co_return;
    if (!failure) {
        state->route->finish(1);
        co_return;
    }
    setOpening(state, false);
    TitleOption title;
    title.title = QStringLiteral("无法打开所在文件夹");
    showWarningToast(state->route->parentWidget() ? state->route->parentWidget() : state->route.data(),
                     QStringLiteral("请手动打开：") + folderOfFile(state->path), title);
}

// The click handler cannot wait, so the task object is dropped; a QCoro task keeps running without
// it, and the coroutine holds its own reference to the state.
std::function<void()> folderOpenerFor(std::shared_ptr<ResultDialogState> state)
{
    return [state] {
        auto opening = openExportFolder(state);
        Q_UNUSED(opening);
    };
}

// Finishes with 0, but does nothing while the folder is being opened. The dismiss handler is never
// swapped out by setOpening, so this test is what holds back a dismissal in that time.
std::function<void()> closerFor(std::shared_ptr<ResultDialogState> state)
{
    return [state] {
        if (!state->opening && state->route && !state->route->isFinished())
            state->route->finish(0);
    };
}

// Switches the dialog between idle and opening: the open button shows loading, and both close
// controls lose their handler until it is put back with a fresh closerFor(state).
void setOpening(const std::shared_ptr<ResultDialogState> &state, bool opening)
{
    state->opening = opening;
    if (state->open)
        state->open->setLoading(opening);
    if (state->close)
        state->close->setOnPressed(opening ? std::function<void()>() : closerFor(state));
    if (state->closeIcon)
        state->closeIcon->setOnTap(opening ? std::function<void()>() : closerFor(state));
}

} // namespace

QCoro::Task<> showExportResultDialog(QWidget *context, QString fileName, QString fullPath,
                                     std::optional<QString> extraLine)
{
    auto state = std::make_shared<ResultDialogState>();
    state->path = fullPath;
    auto *route = new DialogRoute(context);
    route->setObjectName(QStringLiteral("exportResultDialog"));
    state->route = route;
    QString text = QStringLiteral("文件已保存至: ") + fullPath + QStringLiteral("\n文件名: ") + fileName;
    if (extraLine)
        text += QLatin1Char('\n') + *extraLine;
    QLabel *body = DialogFrame::bodyText(text);
    body->setObjectName(QStringLiteral("exportResultText"));
    body->setWordWrap(true);
    auto *close = new CorvanaButton(QStringLiteral("关闭"), closerFor(state), CorvanaButtonVariant::ghost,
                                    CorvanaButtonSize::small);
    close->setObjectName(QStringLiteral("closeButton"));
    auto *open = new CorvanaButton(QStringLiteral("打开所在文件夹"), folderOpenerFor(state), CorvanaButtonVariant::primary,
                                   CorvanaButtonSize::small);
    open->setObjectName(QStringLiteral("openFolderButton"));
    open->setIcon(glyphIcon(Glyph::folder));
    // The handlers made above already share this state but read the pointers only when clicked, so
    // filling them in afterwards is early enough.
    state->open = open;
    state->close = close;
    DialogFrame::Options options;
    options.title = QStringLiteral("导出成功");
    options.content = body;
    options.actions = {close, open};
    options.width = 480;
    options.onClose = closerFor(state);
    auto *frame = new DialogFrame(std::move(options));
    // The close icon exists only once the frame is built, so it joins the state last.
    state->closeIcon = frame->closeButton();
    route->setContent(frame);
    route->setOnDismiss(closerFor(state));
    ThemeProvider::restyleTree(route);
    route->present();
    auto answering = route->answer();
    // The code is ignored: closing the dialog (0) and opening the folder (1) both simply end the
    // wait.
    co_await answering;
}

// ---------------------------------------------------------------- runs

QCoro::Task<LocalExportFile> writeLocalClientsCsv(std::shared_ptr<ClientRepository> repository,
                                                  ClientExportRequest request, ExportProgress progress)
{
    // An export belongs to the space it started in (a switch fails it).
    const quint64 scope = TenantScope::generation();
    const ClientColumns columns = exportColumnsFor(request.columns);
    ClientQuery query = buildClientQuery(request.filters, request.columns, request.keyword);
    query.limit = exportPageSize;
    query.sortBy = request.sortColumn;
    query.sortOrder = request.sortOrder;
    LocalExportFile out;
    out.path = clientExportPath(clientExportFolder(), QStringLiteral("csv"), QDateTime::currentMSecsSinceEpoch());
    out.columns = int(columns.size());
    // From here on an exception needs no cleanup of its own: leaving the coroutine destroys the
    // writer, which discards the uncommitted file. Opening it before the query also makes an
    // unwritable folder fail early.
    ClientsCsvWriter writer(out.path, columns);
    writer.open();
    // The order once, then its ids a page at a time: no page filters and sorts again.
    auto listing = repository->listIds(std::move(query));
    const QStringList ids = co_await listing;
    if (TenantScope::generation() != scope)
        throw std::runtime_error("空间已切换，导出中止");
    const qint64 total = ids.size();
    // Two pages are asked ahead: the database reads the second while this
    // thread makes the first into clients and writes it.
    std::deque<QCoro::Task<std::vector<Client>>> ahead;
    qint64 asked = 0;
    // Starts the first reads. With 4500 ids this asks for 0-1999 and 2000-3999 and leaves asked at
    // 4000; a single page of ids starts only one read, and no ids start none.
    while (asked < total && ahead.size() < pagesAhead) {
        ahead.push_back(repository->listByIds(ids.mid(asked, exportPageSize)));
        asked += exportPageSize;
    }
    qint64 done = 0;
    while (!ahead.empty()) {
        // The task stays in the queue until its result is in, then is removed. Taking from the
        // front keeps the rows in the listed order even if a later page is ready first.
        const std::vector<Client> clients = co_await std::move(ahead.front());
        ahead.pop_front();
        if (TenantScope::generation() != scope)
            throw std::runtime_error("空间已切换，导出中止");
        // Refills the queue before this page is written. For 4500 ids the third read covers the
        // last 500, as mid() stops at the end of the list, and asked becomes 6000, which ends the
        // asking.
        if (asked < total) {
            ahead.push_back(repository->listByIds(ids.mid(asked, exportPageSize)));
            asked += exportPageSize;
        }
        writer.write(clients);
        // Counts ids handled, capped for the last page: 2000, 4000, 4500. The writer's row count
        // is kept apart, since it counts the clients actually returned.
        done = std::min(done + exportPageSize, total);
        if (progress)
            progress(done, total);
    }
    // Reached only after every page was written. With no matching clients the loop is skipped and
    // a file with just the header is saved.
    writer.commit();
    out.rows = writer.rows();
    co_return out;
}

namespace {

// Built outside the coroutine: GCC 12 mishandles capturing lambdas inside one.
ExportProgress progressShownIn(ExportProgressDialog *dialog)
{
    return [dialog](qint64 done, qint64 total) {
        // The pointer is compared with the dialog on screen before use, so a report that comes
        // when another dialog or none is shown is ignored.
        if (ExportProgressDialog::current() == dialog)
            dialog->setProgress(done, total);
    };
}

} // namespace

QCoro::Task<> exportClientsCsvLocally(QPointer<QWidget> context, ClientExportRequest request,
                                      std::shared_ptr<ClientRepository> repository)
{
    auto progress = std::make_unique<ExportProgressDialog>(context);
    // Stays empty when the export fails; the code after the progress dialog uses that to choose
    // between error and result.
    std::optional<LocalExportFile> written;
    try {
        auto writing = writeLocalClientsCsv(std::move(repository), std::move(request), progressShownIn(progress.get()));
        written = co_await writing;
    } catch (...) {
        // A handler may not contain co_await, so it only logs; closing the progress dialog and
        // telling the user happen below, for success and failure alike.
        Logger::error(QStringLiteral("本地导出失败"), kExportLogTag, describeException(std::current_exception()));
    }
    auto closing = progress->close();
    co_await closing;
    progress.reset();
    // If the page has gone, the finished file stays in the export folder and only the message is
    // skipped.
    if (!context)
        co_return;
    if (!written) {
        showExportError(context, QStringLiteral("导出过程中出错，请重试"));
        co_return;
    }
    auto showing = showExportResultDialog(context, fileNameOf(written->path), written->path,
                                          QStringLiteral("共 %1 条记录，%2 列（按当前列显示设置导出）")
                                              .arg(written->rows)
                                              .arg(written->columns));
    co_await showing;
}

QCoro::Task<> exportClientsFromServer(QPointer<QWidget> context, QString format, bool enableAi,
                                      ClientExportRequest request)
{
    auto progress = std::make_unique<ExportProgressDialog>(context);
    ClientExportResult result;
    // Set when something here throws, such as building the query. Failures of the request itself
    // come back in result with their own message.
    bool raised = false;
    try {
        const ClientQuery query = buildClientQuery(request.filters, request.columns, request.keyword);
        QMap<QString, QString> params = query.filters;
        // The list's keyword narrows the file as it narrows the list.
        if (query.search)
            params.insert(QStringLiteral("search"), query.search->trimmed());
        auto exporting = apiExportClients(enableAi, std::move(params), std::move(format));
        result = co_await exporting;
    } catch (...) {
        raised = true;
    }
    // The progress dialog has to be gone before an error or result is shown, and it is closed even
    // if the page has been deleted meanwhile.
    auto closing = progress->close();
    co_await closing;
    progress.reset();
    if (!context)
        co_return;
    if (raised) {
        showExportError(context, QStringLiteral("导出过程中出错"));
        co_return;
    }
    if (!result.success) {
        showExportError(context, result.message.isEmpty() ? QStringLiteral("未知错误") : result.message);
        co_return;
    }
    auto showing = showExportResultDialog(context, result.filename, result.filepath);
    co_await showing;
}

QCoro::Task<> startClientExport(QPointer<QWidget> context, ClientExportRequest request)
{
    if (!context)
        co_return;
    // Local mode offers only CSV, so here the choice merely confirms the export and its fields are
    // not read.
    if (isLocalDataMode()) {
        auto asking = showLocalExportDialog(context);
        const std::optional<ExportChoice> choice = co_await asking;
        if (!choice || !context)
            co_return;
        auto exporting = exportClientsCsvLocally(context, std::move(request), clientRepository());
        co_await exporting;
        co_return;
    }
    auto asking = showServerExportDialog(context);
    const std::optional<ExportChoice> choice = co_await asking;
    // The page may have been closed while the dialog was open, so it is tested again before the
    // run starts. The request is moved on only after this point.
    if (!choice || !context)
        co_return;
    auto exporting = exportClientsFromServer(context, choice->format, choice->enableAi, std::move(request));
    co_await exporting;
}

} // namespace corvana
