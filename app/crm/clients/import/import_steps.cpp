/*
 * Building blocks shared by the views of the client import wizard, plus the choice of which view
 * is on screen. importStepViewKind reduces the wizard's state to a kind string and
 * createImportStepView turns that string into a view, so the two must agree on the spelling.
 * ImportBox keeps palette roles instead of colours and looks them up as it paints. checkImportFile
 * runs the file picker and passes a file within the size limit to the caller's callback; it stores
 * nothing itself.
 */
#include "app/crm/clients/import/import_steps.h"

#include "app/crm/clients/import/import_step_parts.h"
#include "app/crm/clients/import/import_wizard.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace import_steps {

// The role is captured as a member pointer and read from the palette handed to the lambda, so the
// label is not tied to one palette's colour.
StyledLabel *importText(const QString &text, int size, int weight, RoleFn role, QWidget *parent, bool wrap)
{
    auto *label = new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                                  parent);
    label->setWordWrap(wrap);
    return label;
}

IconButton *importMark(Glyph glyph, int size, RoleFn role, QWidget *parent)
{
    return IconButton::mark(glyph, size, role, parent);
}

// The layout installs itself on `parent`, which must not have a layout yet. That is why callers
// make a bare QWidget for each line and put that into the box's column.
QHBoxLayout *rowOf(QWidget *parent, int spacing)
{
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

ImportBox *tintedLine(Glyph glyph, const QString &text, RoleFn role, QWidget *parent, const QString &objectName)
{
    auto *box = new ImportBox(role, 0.1, role, 1, parent);
    box->setObjectName(objectName);
    auto *line = new QWidget(box);
    auto *row = rowOf(line);
    row->addWidget(importMark(glyph, 18, role, line), 0, Qt::AlignTop);
    // Accent is a highlight colour, so an accent box keeps normal text and tints just its icon,
    // fill and border; with another role the text takes the role's colour too.
    row->addWidget(importText(text, 13, 400, role == &AppPalette::accent ? &AppPalette::textPrimary : role, line, true), 1);
    box->column()->addWidget(line);
    return box;
}

// Rounds to a whole percent, halves away from zero: 0.856 gives "86%" and 0.125 gives "13%".
QString percentText(double fraction)
{
    return QString::number(qint64(std::llround(fraction * 100))) + QStringLiteral("%");
}

void fillRoundRect(QPainter &p, const QRectF &r, double radius, const QColor &fill, const QColor &border, double width)
{
    QPainterPath path;
    // A stroke is centred on its path, so the path moves in by half the width to keep the border
    // inside `r`. A 2 px border on a 100 px wide box runs along x = 1 and covers 0 to 2.
    path.addRoundedRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    p.fillPath(path, fill);
    // Width 0 must skip the stroke: Qt draws a zero-width pen as a one-pixel line, not as nothing.
    if (width > 0) {
        p.setPen(QPen(border, width));
        p.drawPath(path);
    }
}

void showLaidOut(QVBoxLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            w->show();
}

void paintRadioMark(QPainter &painter, const QRectF &mark, bool marked, const AppPalette &p, double dotInset)
{
    painter.setPen(QPen(marked ? p.accent : p.textTertiary, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px ring is pulled in by 1 so its outer edge touches `mark` and is not cut off.
    painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    if (marked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.accent);
        painter.drawEllipse(mark.adjusted(dotInset, dotInset, -dotInset, -dotInset));
    }
}

void clearLayout(QVBoxLayout *layout)
{
    // takeAt moves the later items down, so index 0 is right until the layout is empty and returns
    // null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both are released. The widget goes
        // through deleteLater because the clearing may have been started by a handler of that same
        // widget, which still has to return.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

} // namespace import_steps

using namespace import_steps;

// ---------------------------------------------------------------- boxes

ImportBox::ImportBox(RoleFn tint, double tintAlpha, RoleFn border, double borderWidth, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_tintAlpha(tintAlpha)
    , m_border(border)
    , m_borderWidth(borderWidth)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(6);
    // Maximum makes the size hint the upper limit for the height, so spare room in a step goes
    // elsewhere and the box stays as tall as its content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// Changes paint only: the column's margins do not depend on the border width, so switching from 1
// to 1.5 does not shift the content.
void ImportBox::setLook(RoleFn tint, double tintAlpha, RoleFn border, double borderWidth)
{
    m_tint = tint;
    m_tintAlpha = tintAlpha;
    m_border = border;
    m_borderWidth = borderWidth;
    update();
}

// A null role means no tint and gives transparent; `m_tintAlpha` then plays no part.
QColor ImportBox::tintColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return m_tint ? withAlpha(p.*m_tint, m_tintAlpha) : QColor(Qt::transparent);
}

QColor ImportBox::borderColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return m_border ? p.*m_border : QColor(Qt::transparent);
}

void ImportBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a border role the width is passed as 0, whatever `m_borderWidth` says, so the fill
    // reaches the box's edge.
    fillRoundRect(painter, rect(), m_radius, tintColor(), borderColor(), m_border ? m_borderWidth : 0);
}

PresetRow::PresetRow(QString name, bool marked, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
    , m_name(std::move(name))
    , m_marked(marked)
{
    // Reads the member, since the `name` parameter has already been moved from.
    setAccessibleName(m_name);
    setMinimumHeight(40);
}

void PresetRow::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        fillRoundRect(painter, rect(), 8, p.surfaceHover, QColor(), 0);
    // An 18 px ring centred vertically: in a 40 px row it runs from y = 11 to 29. The inset of 5
    // on both sides leaves an 8 px dot.
    paintRadioMark(painter, QRectF(8, height() / 2.0 - 9, 18, 18), m_marked, p, 5);
    const TextStyle style = textStyle(15, 400, p.textPrimary);
    painter.setFont(style.font);
    painter.setPen(style.color);
    // Text starts at 36, 10 px past the ring's right edge at 26, and the 44 taken off the width
    // leaves 8 px free on the right.
    painter.drawText(QRect(36, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, m_name);
}

QWidget *buildCustomFieldWarningRow(QWidget *parent, std::function<void()> onRetry)
{
    auto *box = new ImportBox(&AppPalette::danger, 0.1, nullptr, 0, parent);
    box->setObjectName(QStringLiteral("customFieldWarningRow"));
    auto *line = new QWidget(box);
    auto *row = rowOf(line);
    row->addWidget(importMark(Glyph::warning, 18, &AppPalette::warning, line));
    auto *text = importText(QStringLiteral("自定义字段加载失败，映射目标缺少自定义字段列"), 13, 400, &AppPalette::textPrimary, line);
    text->setMaxLines(1);
    row->addWidget(text, 1);
    row->addWidget(new CorvanaButton(QStringLiteral("重试"), std::move(onRetry), CorvanaButtonVariant::secondary,
                                     CorvanaButtonSize::small, line));
    box->column()->addWidget(line);
    // Starts hidden; the caller shows it when loading the fields has failed.
    box->hide();
    return box;
}

// ---------------------------------------------------------------- file check

void checkImportFile(QWidget *context, const std::function<void(const QString &, std::optional<QString>)> &accept)
{
    // The widget may be destroyed while the picker is open, so it is checked again before the
    // toast uses it. `accept` runs without that check, so a callback has to guard what it
    // captures.
    QPointer<QWidget> guard(context);
    FilePickerRequest request;
    request.purpose = QStringLiteral("client_import");
    request.title = QStringLiteral("选择要导入的文件");
    request.nameFilter = QStringLiteral("表格文件 (*.xlsx *.xls *.csv)");
    const QStringList picked = pickFilesToOpen(context, request);
    if (picked.isEmpty() || picked.first().isEmpty())
        return;
    const QString path = picked.first();
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Divides as doubles, so the limit is exact: 5242880 bytes pass and one byte more is refused.
    // QFileInfo reports 0 for a file that does not exist, so such a path gets through here and has
    // to fail when it is read.
    if (double(info.size()) / 1048576.0 > double(kImportMaxMegabytes)) {
        if (guard)
            showErrorToast(guard, QStringLiteral("文件大小超过限制（最大 ") + QString::number(kImportMaxMegabytes)
                                      + QStringLiteral("MB）"));
        return;
    }
    accept(path, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
}

// Steps 0 to 3 map to their views directly, and any other step number falls to the checks below.
// Their order matters: a result wins over a running import, and "confirm" remains when there is
// neither.
QString importStepViewKind(const ImportWizardState &s)
{
    switch (s.currentStep) {
    case 0: return QStringLiteral("upload");
    // A failed analysis stays on the analysis view, so the mapping appears once the analysis has
    // ended without an error.
    case 1: return s.isAnalyzing || s.analysisError ? QStringLiteral("analysis") : QStringLiteral("mapping");
    case 2: return QStringLiteral("duplicates");
    case 3: return QStringLiteral("preview");
    default: break;
    }
    if (s.importResult)
        return QStringLiteral("result");
    if (s.isImporting)
        return QStringLiteral("progress");
    return QStringLiteral("confirm");
}

ImportStepView *createImportStepView(const QString &kind, ImportWizard *wizard)
{
    if (kind == u"upload")
        return createUploadStepView(wizard);
    if (kind == u"analysis")
        return createAnalysisStepView(wizard);
    if (kind == u"mapping")
        return createMappingStepView(wizard);
    if (kind == u"duplicates")
        return createDuplicateStepView(wizard);
    if (kind == u"preview")
        return createPreviewStepView(wizard);
    // Takes "confirm", "progress" and "result", and also any kind not matched above, so a new kind
    // needs its own branch before this line.
    return createFinalStepView(wizard, kind);
}

} // namespace corvana

#include "moc_import_steps.cpp"
