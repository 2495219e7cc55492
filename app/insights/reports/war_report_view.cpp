/*
 * Lays out a bottom sheet that shows one report as markdown and lets the user resize it, copy its
 * text, regenerate it or close it. The constructor builds the widgets once from the inputs, and
 * later code changes only the sheet's geometry. That geometry is set by hand: resizing the view
 * and dragging the handle both end in placeSheet(), which turns a height fraction into pixels.
 * Drags arrive through an event filter on the handle. present() hosts the view in a dialog route;
 * close() finishes that route or, without one, deletes the view.
 */
#include "app/insights/reports/war_report_view.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The sheet's own fill and rounded top; the rest of the view is the route's backdrop.
class ReportSheetPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The rectangle runs 16 px past the widget's bottom edge, so the lower rounded corners and
        // the lower border are clipped away. A 600 px high sheet draws a 616 px path and only its
        // top corners look round.
        const QRectF r = QRectF(rect()).adjusted(0, 0, 0, 16);
        path.addRoundedRect(r, 16, 16);
        p.fillPath(path, palette.surface);
        p.setPen(QPen(palette.border, 1));
        p.drawPath(path);
    }
};

// The short bar at the sheet's top that drags it.
class ReportSheetHandle : public QWidget
{
public:
    explicit ReportSheetHandle(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(20);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.borderStrong);
        // A 40 by 4 bar centred across the handle: at width 400 it covers x 180 to 220. The rest
        // of the 20 px height is only there to be grabbed.
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 8, 40, 4), 2, 2);
    }
};

// The highlighted box of follow-ups added since the report.
class ReportUpdateBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &palette = AppPalette::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(palette.warning, 0.35), 1));
        p.setBrush(withAlpha(palette.warning, 0.10));
        // The half-pixel inset keeps the 1 px border wholly inside the widget; on the bare edge
        // half of the stroke would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// The colour is passed as a palette member, not as a value, so the style function can read it from
// whichever palette it is given. The captures are copies because the label keeps the function
// after this call returns.
StyledLabel *reportText(const QString &text, int size, int weight, QColor AppPalette::*role, QWidget *parent)
{
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                           parent);
}

} // namespace

QString formatGeneratedAt(const DateTime &time)
{
    // Converting first makes the month and day local too, not just the hour: 20:05 UTC on 6 March
    // reads "3月7日 04:05" at UTC+8.
    const DateTime t = time.toLocal();
    return QString::number(t.month()) + QStringLiteral("月") + QString::number(t.day()) + QStringLiteral("日 ")
           + twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute());
}

// The heading lists run in parallel, so a position must mean the same heading in each: the first
// is 21 px, weight 700, line height 140 percent.
MarkdownStyleSheet reportMarkdownStyle()
{
    MarkdownStyleSheet sheet;
    sheet.bodyPixelSize = 15;
    sheet.bodyLineHeightPercent = 175;
    sheet.headingPixelSizes = {21, 17, 15, 15, 14, 14};
    sheet.headingWeights = {700, 600, 600, 600, 600, 600};
    sheet.headingLineHeightPercents = {140, 150, 0, 0, 0, 0};
    return sheet;
}

WarReportView::WarReportView(WarReportViewInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("warReportView"));
    m_sheet = new ReportSheetPanel(this);
    auto *column = new QVBoxLayout(m_sheet);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(10);
    m_handle = new ReportSheetHandle(m_sheet);
    // The handle knows nothing of the view; this filter is what brings its mouse events to
    // eventFilter(). Without it the sheet could not be dragged.
    m_handle->installEventFilter(this);
    column->addWidget(m_handle);

    // One new follow-up is enough to move both the regenerate button and the generation time into
    // the highlighted box, so at most one regenerate button exists. With no onRegenerate callback
    // there is none in either place.
    const bool regenerateInBox = m_inputs.newFollowupCount >= 1;
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(IconButton::mark(Glyph::sparkle, 18, &AppPalette::accent, m_sheet));
    header->addWidget(reportText(title(), 16, 700, &AppPalette::textPrimary, m_sheet));
    header->addStretch(1);
    if (m_inputs.onRegenerate && !regenerateInBox) {
        m_headerRegenerate = new CorvanaButton(QStringLiteral("重新生成"), m_inputs.onRegenerate,
                                               CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_sheet);
        m_headerRegenerate->setIcon(glyphIcon(Glyph::refresh));
        header->addWidget(m_headerRegenerate);
    }
    m_copy = new CorvanaButton(QStringLiteral("复制"), [this] { copyReport(); }, CorvanaButtonVariant::ghost,
                               CorvanaButtonSize::small, m_sheet);
    m_copy->setIcon(glyphIcon(Glyph::copy));
    header->addWidget(m_copy);
    m_closeButton = new IconButton(Glyph::close, 18, &AppPalette::textSecondary, m_sheet);
    m_closeButton->setAccessibleName(QStringLiteral("关闭"));
    m_closeButton->setAction([this] { close(); });
    header->addWidget(m_closeButton);
    column->addLayout(header);
    column->addWidget(new DividerLine(Qt::Horizontal, m_sheet));

    const QString generated =
        m_inputs.generatedAt ? QStringLiteral("生成于 ") + formatGeneratedAt(*m_inputs.generatedAt) : QString();
    // With neither a generation time nor new follow-ups both branches are skipped, and m_info and
    // m_since stay null; infoText() relies on that.
    if (!regenerateInBox && m_inputs.generatedAt) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(IconButton::mark(Glyph::history, 14, &AppPalette::textTertiary, m_sheet));
        m_info = reportText(generated, 12, 400, &AppPalette::textSecondary, m_sheet);
        line->addWidget(m_info);
        line->addStretch(1);
        column->addLayout(line);
    } else if (regenerateInBox) {
        m_updateBox = new ReportUpdateBox(m_sheet);
        m_updateBox->setObjectName(QStringLiteral("reportUpdateBox"));
        auto *box = new QVBoxLayout(m_updateBox);
        box->setContentsMargins(12, 10, 12, 10);
        box->setSpacing(6);
        if (m_inputs.generatedAt) {
            m_info = reportText(generated, 12, 400, &AppPalette::textSecondary, m_updateBox);
            box->addWidget(m_info);
        }
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(IconButton::mark(Glyph::trendingUp, 14, &AppPalette::warning, m_updateBox));
        m_since = reportText(QStringLiteral("此后新增 ") + QString::number(m_inputs.newFollowupCount)
                                 + QStringLiteral(" 条跟进，报告未包含"),
                             13, 600, &AppPalette::warning, m_updateBox);
        row->addWidget(m_since, 1);
        if (m_inputs.onRegenerate) {
            m_boxRegenerate = new CorvanaButton(QStringLiteral("重新生成"), m_inputs.onRegenerate,
                                                CorvanaButtonVariant::secondary, CorvanaButtonSize::small, m_updateBox);
            row->addWidget(m_boxRegenerate);
        }
        box->addLayout(row);
        column->addWidget(m_updateBox);
    }

    m_body = new StreamingMarkdown;
    m_body->setMarkdownStyleSheet(reportMarkdownStyle());
    m_body->setContent(m_inputs.report, false);
    auto *scroll = seeThroughScrollArea(m_body, m_sheet);
    // The scroll area is the only stretching row of the column, so it absorbs the height a drag
    // adds or removes while the header keeps its size.
    column->addWidget(scroll, 1);
}

QString WarReportView::title() const
{
    return QStringLiteral("AI ") + m_inputs.periodLabel + QStringLiteral("报");
}

// Joins whichever of the two labels were built, one per line, and gives an empty string when there
// are none.
QString WarReportView::infoText() const
{
    QStringList parts;
    if (m_info)
        parts.append(m_info->text());
    if (m_since)
        parts.append(m_since->text());
    return parts.join(QLatin1Char('\n'));
}

// Asks for the parent's full size, not the sheet's, so that the view also covers the area above
// the sheet where a press closes it.
QSize WarReportView::sizeHint() const
{
    return parentWidget() ? parentWidget()->size() : QSize(1000, 700);
}

WarReportView *WarReportView::present(QWidget *context, WarReportViewInputs inputs)
{
    auto *route = new DialogRoute(context);
    route->setContentMargin(0);
    // The route is given as parent because close() looks for it in parentWidget().
    auto *view = new WarReportView(std::move(inputs), route);
    route->setContent(view);
    route->present();
    return view;
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer runs Qt's version
// and does not finish the route. deleteLater() is used because the call can come from the view's
// own button or mouse handler, which must return first.
void WarReportView::close()
{
    if (auto *route = qobject_cast<DialogRoute *>(parentWidget()))
        route->finish(0);
    else
        deleteLater();
}

void WarReportView::dragHandleBy(int dy)
{
    if (height() <= 0)
        return;
    // The offset counts from the press, not from the previous move, so it applies to the fraction
    // saved then; repeated calls do not add up. At height 1000 and a start of 0.85, dy 200 gives
    // 0.65, while dy 400 gives 0.45 and is raised to 0.5.
    m_fraction = std::clamp(m_dragStartFraction - double(dy) / height(), minFraction, maxFraction);
    placeSheet();
}

// The sheet is in no layout, so it must be placed again on each resize; the fraction is kept and
// the pixel height follows.
void WarReportView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSheet();
}

// Presses that the sheet's widgets ignore bubble up to here as well, hence the geometry test. The
// position and the sheet's geometry are both in this view's coordinates.
void WarReportView::mousePressEvent(QMouseEvent *event)
{
    // Above the sheet is the backdrop: a tap there closes, as outside any dialog.
    if (!m_sheet->geometry().contains(event->position().toPoint()))
        close();
}

bool WarReportView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragging = true;
            // Global coordinates are needed because the handle moves with the sheet during the
            // drag; a position local to it would shift under a still pointer.
            m_dragStartY = int(static_cast<QMouseEvent *>(event)->globalPosition().y());
            m_dragStartFraction = m_fraction;
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_dragging) {
            dragHandleBy(int(static_cast<QMouseEvent *>(event)->globalPosition().y()) - m_dragStartY);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WarReportView::placeSheet()
{
    const int h = int(height() * m_fraction);
    // The top is derived from the truncated height, so the sheet's bottom stays on the view's
    // bottom edge. A view 1000 high at 0.85 gives a sheet 850 high starting at y 150.
    m_sheet->setGeometry(0, height() - h, width(), h);
}

void WarReportView::copyReport()
{
    // Copies the markdown source from the inputs, not the rendered text.
    QGuiApplication::clipboard()->setText(m_inputs.report);
    showSuccessToast(this, QStringLiteral("已复制到剪贴板"));
}

} // namespace corvana

#include "moc_war_report_view.cpp"
