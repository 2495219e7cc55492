#pragma once

#include "app/crm/clients/import/import_records.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QListView;
class QVBoxLayout;

namespace corvana {

class ImportWizard;
struct ImportWizardState;

// A rounded box in palette roles: a tint (the role at `tintAlpha`) and a border.
class ImportBox : public QWidget
{
    Q_OBJECT
public:
    ImportBox(QColor AppPalette::*tint, double tintAlpha, QColor AppPalette::*border, double borderWidth,
              QWidget *parent = nullptr);
    void setLook(QColor AppPalette::*tint, double tintAlpha, QColor AppPalette::*border, double borderWidth);
    [[nodiscard]] QColor tintColor() const;
    [[nodiscard]] QColor borderColor() const;
    [[nodiscard]] double borderWidth() const { return m_borderWidth; }
    [[nodiscard]] QVBoxLayout *column() const { return m_column; }
    // 10 by default; half the side draws a circle.
    void setRadius(double radius) { m_radius = radius; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor AppPalette::*m_tint;
    double m_tintAlpha;
    QColor AppPalette::*m_border;
    double m_borderWidth;
    double m_radius = 10;
    QVBoxLayout *m_column;
};

// One row of the preset picker: a radio mark and the preset's name.
class PresetRow : public Clickable
{
    Q_OBJECT
public:
    PresetRow(QString name, bool marked, std::function<void()> onTap, QWidget *parent = nullptr);
    [[nodiscard]] bool isMarked() const { return m_marked; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QSize sizeHint() const override { return {320, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    bool m_marked;
};

// A step's content: drawn again from the wizard's state after every change.
class ImportStepView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void render(const ImportWizardState &state) = 0;
};

// Which view the state asks for: "upload", "analysis", "mapping",
// "duplicates", "preview", "confirm", "progress" or "result".
[[nodiscard]] QString importStepViewKind(const ImportWizardState &state);
[[nodiscard]] ImportStepView *createImportStepView(const QString &kind, ImportWizard *wizard);
// The row above the mapping step while the custom fields failed to load.
[[nodiscard]] QWidget *buildCustomFieldWarningRow(QWidget *parent, std::function<void()> onRetry);

// The upload step's file check: the picker (purpose "client_import"), then
// the 5 MB limit; a cancelled pick changes nothing.
void checkImportFile(QWidget *context, const std::function<void(const QString &file, std::optional<QString> name)> &accept);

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

class MappingRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<MappingRowData> rows, bool aiEnabled);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] const MappingRowData &rowAt(int row) const { return m_rows.at(row); }
    [[nodiscard]] bool aiEnabled() const { return m_ai; }

private:
    QList<MappingRowData> m_rows;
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

// ---- the duplicate step's candidates: one model, one view, one delegate ----

struct DuplicateCardData
{
    SuspectedDuplicate entry;
    int candidates = 1;
    QString ruling;
    bool mergeSelected = false;
};

[[nodiscard]] QList<DuplicateCardData> duplicateCardsOf(const ImportWizardState &state);
[[nodiscard]] QString duplicateHeadingText(qsizetype entries);
[[nodiscard]] QString duplicateSideLine(const std::optional<QString> &phone, const std::optional<QString> &city);

class DuplicateCardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setCards(QList<DuplicateCardData> cards);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] const DuplicateCardData &cardAt(int row) const { return m_cards.at(row); }

private:
    QList<DuplicateCardData> m_cards;
};

class DuplicateCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int cardHeight = 168;
    // The chip of "merge", "skip" or "create" (index 0, 1, 2).
    [[nodiscard]] static QRect chipRect(const QRect &card, int chip);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Texts of the preview and final steps.
[[nodiscard]] QString importModeTitle(const QString &mode);
[[nodiscard]] QString importModeConfirmText(const QString &mode);
[[nodiscard]] QString duplicateHandlingConfirmText(const QString &handling);
[[nodiscard]] QString previewHeadingText(qsizetype rows, qint64 total);
[[nodiscard]] QString creditEstimateText(qint64 rows);

} // namespace corvana
