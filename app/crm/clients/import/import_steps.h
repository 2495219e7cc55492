#pragma once

#include "app/crm/clients/import/import_records.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"

#include <QAbstractListModel>
#include <QList>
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

// The rows of a step's list, replaced all at once; each reads as one text
// (display and accessible) for views and tests.
template <typename Row>
class ImportRowsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return rowText(m_rows.at(index.row()));
        return {};
    }
    [[nodiscard]] const Row &rowAt(int row) const { return m_rows.at(row); }

protected:
    void replaceRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    [[nodiscard]] virtual QString rowText(const Row &row) const = 0;

private:
    QList<Row> m_rows;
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

} // namespace corvana
