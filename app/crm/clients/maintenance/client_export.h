#pragma once

#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/list/column_filter.h"
#include "app/crm/clients/record/client.h"
#include "app/ui_kit/progress_dialog.h"

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QSaveFile;

namespace corvana {

class ClientRepository;

// --- the file ---------------------------------------------------------------

// The visible columns in table order; at least the "name" column.
[[nodiscard]] ClientColumns exportColumnsFor(const ClientColumns &columns);
[[nodiscard]] QString exportCellText(const Client &client, const ClientColumn &column);
// Quoted when it holds a comma, quote, LF or CR (quotes doubled). A cell that
// a spreadsheet would run as a formula ("=", "+", "-", "@" first) gets "'" in
// front, unless it is a plain number or a phone number.
[[nodiscard]] QString csvEscape(const QString &text);
// The whole file of these clients: byte-order mark, header line, one line each.
[[nodiscard]] QByteArray buildClientsCsv(const ClientColumns &exportColumns, const std::vector<Client> &clients);

// The CSV written page by page into a file that is replaced atomically: the
// header first, then each page's rows; nothing is left when commit() is not
// reached or fails.
class ClientsCsvWriter
{
public:
    ClientsCsvWriter(const QString &path, ClientColumns exportColumns);
    ~ClientsCsvWriter();
    ClientsCsvWriter(const ClientsCsvWriter &) = delete;
    ClientsCsvWriter &operator=(const ClientsCsvWriter &) = delete;

    // Throws std::runtime_error when the file cannot be opened or written.
    void open();
    void write(const std::vector<Client> &clients);
    void commit();
    [[nodiscard]] qint64 rows() const { return m_rows; }

private:
    void put(const QByteArray &bytes);

    std::unique_ptr<QSaveFile> m_file;
    ClientColumns m_columns;
    qint64 m_rows = 0;
};

// The folder exports go to: the documents folder, made when missing.
[[nodiscard]] QString clientExportFolder();
// Tests: another folder (none restores the documents folder).
void setClientExportFolder(std::optional<QString> folder);
// "clients_export_" + the time in ms + "." + extension, in `folder`; a name
// already taken moves on to the next millisecond.
[[nodiscard]] QString clientExportPath(const QString &folder, const QString &extension, qint64 nowMs);

// --- the server's file --------------------------------------------------------

struct ClientExportResult
{
    bool success = false;
    QString filepath;
    QString filename;
    QString message;
};

// GET /api/v1/clients/export; the bytes of any 2xx answer are saved in the
// export folder. Never raises.
QCoro::Task<ClientExportResult> apiExportClients(bool enableAi, QMap<QString, QString> filterParameters,
                                                 QString format);

// --- the runs -----------------------------------------------------------------

// What the list hands the export.
struct ClientExportRequest
{
    ColumnFilters filters{};
    ClientColumns columns{};
    std::optional<QString> sortColumn{};
    std::optional<QString> sortOrder{}; // "asc" or "desc", with a sort column only
    std::optional<QString> keyword{};
};

// The local CSV without any dialog: every page of the matching clients (500 a
// time, to the end) streamed into a new file of the export folder. Raises on
// any failure (nothing is left then), also once the space has switched.
struct LocalExportFile
{
    QString path;
    qint64 rows = 0;
    int columns = 0;
};
using ExportProgress = std::function<void(qint64 done, qint64 total)>;
QCoro::Task<LocalExportFile> writeLocalClientsCsv(std::shared_ptr<ClientRepository> repository,
                                                  ClientExportRequest request, ExportProgress progress = {});

// The list's "导出客户": CSV on the device in the local data mode, else the server's file.
QCoro::Task<> startClientExport(QPointer<QWidget> context, ClientExportRequest request);
QCoro::Task<> exportClientsCsvLocally(QPointer<QWidget> context, ClientExportRequest request,
                                      std::shared_ptr<ClientRepository> repository);
QCoro::Task<> exportClientsFromServer(QPointer<QWidget> context, QString format, bool enableAi,
                                      ClientExportRequest request);

// "导出客户列表（本地）" and "导出客户列表": the chosen format ("csv", "xlsx") and
// the AI switch, or none when cancelled.
struct ExportChoice
{
    QString format;
    bool enableAi = false;
};
QCoro::Task<std::optional<ExportChoice>> showLocalExportDialog(QWidget *context);
QCoro::Task<std::optional<ExportChoice>> showServerExportDialog(QWidget *context);

// "正在导出...", with "n / N" under it once pages come.
class ExportProgressDialog : public ProgressDialog
{
public:
    explicit ExportProgressDialog(QWidget *context);

    void setProgress(qint64 done, qint64 total);
    // Tests: the dialog on screen, if any.
    [[nodiscard]] static ExportProgressDialog *current();
};

// "导出成功" with "关闭" and "打开所在文件夹"; returns when it has closed.
QCoro::Task<> showExportResultDialog(QWidget *context, QString fileName, QString fullPath,
                                     std::optional<QString> extraLine = std::nullopt);

} // namespace corvana
