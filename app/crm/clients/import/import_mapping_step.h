#pragma once

#include "app/crm/clients/import/import_records.h"
#include "app/crm/clients/import/import_steps.h"
#include "app/ui_kit/app_palette.h"

#include <QStyledItemDelegate>

namespace corvana {

struct ImportWizardState;

// ---- the mapping step's rows: one model, one view, one delegate ----

// One visible header as the row shows it.
struct MappingRowData
{
    QString header;
    QString cleaned;
    bool required = false;
    std::optional<QString> target;
    std::optional<QString> source;
    bool previewOnly = false;
    double confidence = 0;
    QStringList samples;
    bool flagged = false;
    // What the drop-down shows: a value, or the hint.
    QString shownText;
    bool showsHint = false;
};

[[nodiscard]] QList<MappingRowData> mappingRowsOf(const ImportWizardState &state);
// The drop-down's entries for one row (disabled dividers included; a stored
// target it would not list is added, so what is sent is what is shown).
struct MappingChoice
{
    std::optional<QString> value;
    QString label;
    bool enabled = true;
    bool custom = false;
};
[[nodiscard]] QList<MappingChoice> mappingChoicesFor(const MappingRowData &row,
                                                     const std::vector<ImportCustomField> &customFields);
[[nodiscard]] QString mappingSourceColorName(const QString &label);
[[nodiscard]] QColor AppPalette::*mappingSourceRole(const QString &label);
[[nodiscard]] QColor AppPalette::*confidenceRole(double confidence);
[[nodiscard]] QString normalizeWarningText(const NormalizeReport &report);
[[nodiscard]] QString presetBannerText(const DetectedPreset &preset);

class MappingRowModel : public ImportRowsModel<MappingRowData>
{
    Q_OBJECT
public:
    using ImportRowsModel::ImportRowsModel;
    void setRows(QList<MappingRowData> rows, bool aiEnabled);
    [[nodiscard]] bool aiEnabled() const { return m_ai; }

protected:
    [[nodiscard]] QString rowText(const MappingRowData &row) const override;

private:
    bool m_ai = false;
};

class MappingRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 64;
    [[nodiscard]] static QRect dropdownRect(const QRect &row);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace corvana
