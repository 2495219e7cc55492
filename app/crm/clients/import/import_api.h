#pragma once

#include "app/core/http/http_types.h"
#include "app/core/json.h"
#include "app/crm/clients/import/import_records.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <vector>

namespace corvana {

class ApiClient;

inline const QString kClientImportPath = QStringLiteral("/api/v1/clients/import");
// Only AI analyses and AI imports wait this long for the answer.
inline constexpr std::chrono::seconds kImportAiReceiveTimeout{180};

// What the analysis, a refresh and the import send. Everything but the file
// travels in the query, in the order the backend documents.
struct ImportRequest
{
    QString deviceId;
    bool enableAi = false;
    QString filePath;
    std::optional<QString> fileName;
    std::optional<QString> matchFields;
    std::optional<QString> presetId;
    std::optional<OrderedTextMap> fieldMapping;
    // The import only.
    QString mode = QStringLiteral("create_only");
    QString duplicateHandling = QStringLiteral("skip");
    std::optional<Json> suspectedRulings;
};

// The picker's name, else the path's last segment.
[[nodiscard]] QString importUploadName(const std::optional<QString> &fileName, const QString &filePath);

// The POST as it goes out (query in order, the file part, the AI time-out).
// Raises when the file cannot be read or is over 5 MB.
[[nodiscard]] HttpRequest importHttpRequest(const ImportRequest &request, bool preview);

// POST /api/v1/clients/import with the one part "file" (at most 5 MB, read
// into memory so a token refresh can send it again). Failures are logged under
// "预览导入数据" / "导入数据" and raised unchanged; an unreadable answer raises
// FormatError.
QCoro::Task<ImportPreview> previewImport(ApiClient &api, ImportRequest request);
// The import's answer as it came (success, imported, updated, skipped, errors);
// a 2xx answer that is not an object raises ImportOutcomeUnknown.
QCoro::Task<Json> runImport(ApiClient &api, ImportRequest request);

// GET …/import/presets; each object entry (D18: others skipped). Logged under
// "获取CRM模板列表" and raised.
QCoro::Task<std::vector<ImportPreset>> listImportPresets(ApiClient &api, QString deviceId);

inline const QString kImportTemplateName = QStringLiteral("customer_import_template.xlsx");
// GET …/import/template into the documents folder under the first free name
// (a filled-in template is never written over); the file appears only after a
// 2xx. The saved path; logged under "下载导入模板" and raised on failure.
QCoro::Task<QString> downloadImportTemplate(ApiClient &api);

// GET …/import/history; the body object. Logged under "获取导入历史" and raised.
QCoro::Task<Json> getImportHistory(ApiClient &api, QString deviceId, int page, int pageSize);
// POST …/import/<id>/rollback with the id as one path segment. Logged under
// "撤销导入" and raised.
QCoro::Task<Json> rollbackImport(ApiClient &api, QString batchId, QString deviceId);

} // namespace corvana
