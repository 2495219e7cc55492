#pragma once

#include "app/core/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvana {

// The export_report_docx tool: a research report (title and sections) as a
// Word file in the export folder, never over an existing file. Build and
// write failures are answered as text; only sections that are no list, or a
// block of the wrong kind in them, raise ToolArgumentError. No undo, no
// confirmation: it only adds a file.
class ReportDocxTool
{
public:
    QCoro::Task<QString> call(Json args);
};

} // namespace corvana
