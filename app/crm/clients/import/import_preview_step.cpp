/*
 * Shows what an import is about to do: the check counts, the import mode, the handling of
 * duplicates and a table of the first rows, along with the short texts used to describe these
 * choices. render() clears the column and builds it again from the wizard state, so the view keeps
 * no selection of its own. Tapping a card calls a setter on the wizard, and the card appears
 * selected when the next render reads that value back. The table is one painted widget inside its
 * own scroll area, which is nested in the scroll area of the whole step.
 */
#include "app/crm/clients/import/import_preview_step.h"

#include "app/crm/clients/import/import_step_parts.h"
#include "app/crm/clients/import/import_wizard.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/status_badge.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace corvana {

using namespace import_steps;

// ---------------------------------------------------------------- step 4 and 5

QString importModeTitle(const QString &mode)
{
    return mode == u"create_and_update" ? QStringLiteral("新增并更新") : QStringLiteral("仅新增（安全模式）");
}

QString importModeConfirmText(const QString &mode)
{
    // Here "create_only" is the value tested for, and any other mode reads as create and update.
    return mode == u"create_only" ? QStringLiteral("仅新增") : QStringLiteral("新增并更新");
}

// Any value other than the two tested reads as skip, the choice that leaves existing data alone.
QString duplicateHandlingConfirmText(const QString &handling)
{
    if (handling == u"overwrite")
        return QStringLiteral("覆盖");
    if (handling == u"merge")
        return QStringLiteral("合并");
    return QStringLiteral("跳过");
}

// The first number is capped at ten, the limit render() applies to the table: 50 preview rows of
// 320 in total read as "前 10 条 · 共 320 条". The two limits have to stay equal.
QString previewHeadingText(qsizetype rows, qint64 total)
{
    return QStringLiteral("数据预览（前 ") + QString::number(std::min<qsizetype>(rows, 10)) + QStringLiteral(" 条 · 共 ")
        + QString::number(total) + QStringLiteral(" 条）");
}

// Counts a tenth of a credit per row and keeps one decimal: 125 rows give 12.5, 7 rows give 0.7.
QString creditEstimateText(qint64 rows)
{
    return QStringLiteral("预计消耗: ") + QString::number(double(rows) * 0.1, 'f', 1) + QStringLiteral(" 积分");
}

namespace {

// The preview table: a heading row and at most 10 rows, painted in one go.
class PreviewTable : public QWidget
{
public:
    explicit PreviewTable(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("previewTable"));
    }
    // Sizes the widget to its content, which the surrounding scroll area relies on. Five columns
    // and ten rows give 600 by 353: eleven rows of 32 with the heading, plus one pixel for the
    // bottom line. Without labels the width stays at one column.
    void setContent(QStringList labels, QList<QStringList> rows)
    {
        m_labels = std::move(labels);
        m_rows = std::move(rows);
        setFixedSize(std::max(1, int(m_labels.size())) * kColumn, (int(m_rows.size()) + 1) * kRow + 1);
        update();
    }
    [[nodiscard]] const QList<QStringList> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), kRow), withAlpha(p.accent, 0.08));
        const TextStyle head = textStyle(12, 600, p.textPrimary);
        const TextStyle cell = textStyle(12, 400, p.textPrimary);
        // Goes column by column, so the heading and cell fonts alternate and both have to be set
        // again in each pass. Text is inset by 8 px on both sides and elided to the remaining 104.
        for (int c = 0; c < m_labels.size(); ++c) {
            painter.setFont(head.font);
            painter.setPen(head.color);
            painter.drawText(QRect(c * kColumn + 8, 0, kColumn - 16, kRow), Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(head.font).elidedText(m_labels.at(c), Qt::ElideRight, kColumn - 16));
            painter.setFont(cell.font);
            painter.setPen(cell.color);
            // A row with fewer cells than there are labels is allowed: value() gives an empty
            // string for a missing cell, where at() would assert or read out of range.
            for (int r = 0; r < m_rows.size(); ++r)
                painter.drawText(QRect(c * kColumn + 8, (r + 1) * kRow, kColumn - 16, kRow),
                                 Qt::AlignVCenter | Qt::AlignLeft,
                                 QFontMetrics(cell.font).elidedText(m_rows.at(r).value(c), Qt::ElideRight, kColumn - 16));
        }
        painter.setPen(p.border);
        // Draws one line more than there are rows including the heading. With ten rows the last
        // one lies at y 352, the extra pixel that setContent() adds.
        for (int r = 0; r <= m_rows.size() + 1; ++r)
            painter.drawLine(0, r * kRow, width(), r * kRow);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    static constexpr int kColumn = 120;
    static constexpr int kRow = 32;
    QStringList m_labels;
    QList<QStringList> m_rows;
};

// A tappable card with a title and a description, in two looks. As a radio option it draws a mark
// and keeps a plain background; as a chip it tints the background and title when selected. A tap
// does not select the card by itself, it only runs the callback.
class ChoiceCard : public Clickable
{
public:
    ChoiceCard(QString title, QString description, bool radio, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent)
        , m_title(std::move(title))
        , m_description(std::move(description))
        , m_radio(radio)
    {
        // The title is painted and not held by a label, so assistive tools would otherwise find no
        // text here.
        setAccessibleName(m_title);
        setMinimumHeight(52);
        // With a fixed vertical policy the height follows sizeHint(), so cards keep their 52 px
        // and grow in width only.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSelected(bool on)
    {
        m_selected = on;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QSize sizeHint() const override { return {180, 52}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundRect(painter, rect(), 8, m_selected && !m_radio ? withAlpha(p.accent, 0.08) : p.surface,
                      m_selected ? p.accent : p.border, 1);
        int x = 12;
        if (m_radio) {
            paintRadioMark(painter, QRectF(12, height() / 2.0 - 8, 16, 16), m_selected, p, 4);
            // The text starts 10 px behind the mark, which takes up 12 to 28.
            x = 38;
        }
        const TextStyle t = textStyle(13, 600, m_selected && !m_radio ? p.accent : p.textPrimary);
        painter.setFont(t.font);
        painter.setPen(t.color);
        painter.drawText(QRect(x, 6, width() - x - 8, 20), Qt::AlignVCenter | Qt::AlignLeft, m_title);
        const TextStyle d = textStyle(11, 400, p.textSecondary);
        painter.setFont(d.font);
        painter.setPen(d.color);
        painter.drawText(QRect(x, 26, width() - x - 8, 20), Qt::AlignVCenter | Qt::AlignLeft, m_description);
    }

private:
    QString m_title;
    QString m_description;
    bool m_radio;
    bool m_selected = false;
};

QWidget *countRow(Glyph glyph, RoleFn role, const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = rowOf(w, 6);
    row->addWidget(importMark(glyph, 16, role, w));
    row->addWidget(importText(text, 13, 500, &AppPalette::textPrimary, w));
    return w;
}

class PreviewStepView : public ImportStepView
{
public:
    explicit PreviewStepView(ImportWizard *wizard)
        : ImportStepView(wizard)
        , m_wizard(wizard)
    {
        setObjectName(QStringLiteral("importPreviewStep"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        // The whole step scrolls, since the table and the options together can be taller than the
        // wizard page.
        QScrollArea *scroll = verticalScrollArea(this);
        auto *body = new QWidget(scroll);
        m_column = new QVBoxLayout(body);
        m_column->setContentsMargins(0, 0, 0, 8);
        m_column->setSpacing(10);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        m_body = body;
    }

    void render(const ImportWizardState &s) override
    {
        // Everything below is created anew, so pointers to cards or labels from an earlier render
        // must not be kept.
        clearLayout(m_column);
        QWidget *b = m_body;
        // The cards' callbacks run on a later tap, so they hold a guarded pointer and do nothing
        // once the wizard is gone.
        QPointer<ImportWizard> w(m_wizard);
        if (s.mappingSummary) {
            m_column->addWidget(tintedLine(Glyph::infoOutline,
                                           QStringLiteral("将导入 ") + QString::number(s.mappingSummary->mappedCount)
                                               + QStringLiteral(" 列 · 未映射 ") + QString::number(s.mappingSummary->unmappedCount)
                                               + QStringLiteral(" 列 · 本次不导入 ")
                                               + QString::number(s.mappingSummary->previewOnlyCount) + QStringLiteral(" 列"),
                                           &AppPalette::accent, b, QStringLiteral("previewSummary")));
        }
        auto *check = new ImportBox(nullptr, 0, &AppPalette::border, 1, b);
        check->setObjectName(QStringLiteral("previewChecks"));
        check->column()->addWidget(importText(QStringLiteral("数据检查结果："), 14, 600, &AppPalette::textPrimary, check));
        auto *counts = new QWidget(check);
        auto *countLine = rowOf(counts, 24);
        auto count = [](const QString &label, qint64 n) {
            return label + QStringLiteral(": ") + QString::number(n) + QStringLiteral(" 条");
        };
        // The three counts come ready from the state. They cannot be worked out from the preview
        // rows, of which the step shows ten at most.
        countLine->addWidget(countRow(Glyph::checkCircle, &AppPalette::success, count(QStringLiteral("有效数据"), s.validCount), counts));
        countLine->addWidget(countRow(Glyph::warning, &AppPalette::warning, count(QStringLiteral("重复数据"), s.duplicateCount), counts));
        countLine->addWidget(countRow(Glyph::errorOutline, &AppPalette::danger, count(QStringLiteral("无效数据"), s.errorCount), counts));
        countLine->addStretch(1);
        check->column()->addWidget(counts);
        m_column->addWidget(check);

        m_column->addWidget(importText(QStringLiteral("导入模式："), 14, 600, &AppPalette::textPrimary, b));
        // The first string of each pair is the value stored in the state as well as the suffix of
        // the object name. The callback copies it, because the list lives only as long as the
        // loop.
        for (const auto &[mode, description] :
             {std::pair{QStringLiteral("create_only"), QStringLiteral("已存在的公司将被跳过")},
              std::pair{QStringLiteral("create_and_update"), QStringLiteral("已存在的公司将被更新")}}) {
            auto *option = new ChoiceCard(importModeTitle(mode), description, true, [w, mode] {
                if (w)
                    w->setImportMode(mode);
            }, b);
            option->setObjectName(QStringLiteral("importMode_") + mode);
            option->setSelected(s.importMode == mode);
            m_column->addWidget(option);
        }
        // How to treat duplicates matters only when existing companies may be updated. In the
        // other mode the cards are left out, but the stored choice is not changed here.
        if (s.importMode == u"create_and_update") {
            m_column->addWidget(importText(QStringLiteral("重复数据处理方式："), 14, 600, &AppPalette::textPrimary, b));
            auto *chips = new QWidget(b);
            auto *chipRow = rowOf(chips, 8);
            for (const auto &[value, title, description] :
                 {std::tuple{QStringLiteral("skip"), QStringLiteral("跳过"), QStringLiteral("保留原有数据")},
                  std::tuple{QStringLiteral("overwrite"), QStringLiteral("覆盖"), QStringLiteral("用新数据替换")},
                  std::tuple{QStringLiteral("merge"), QStringLiteral("合并"), QStringLiteral("合并新旧数据")}}) {
                auto *chip = new ChoiceCard(title, description, false, [w, value] {
                    if (w)
                        w->setDuplicateHandling(value);
                }, chips);
                chip->setObjectName(QStringLiteral("duplicateHandling_") + value);
                chip->setSelected(s.duplicateHandling == value);
                chipRow->addWidget(chip);
            }
            m_column->addWidget(chips);
        }
        auto *heading = importText(previewHeadingText(qsizetype(s.previewRows.size()), s.totalCount), 14, 600,
                                   &AppPalette::textPrimary, b);
        heading->setObjectName(QStringLiteral("previewHeading"));
        m_column->addWidget(heading);
        // Columns named by the state win; otherwise they are derived from the preview rows. Labels
        // and cells below are both built in this order, and the table pairs them by index alone.
        const QStringList columns = s.previewColumns.isEmpty() ? derivePreviewColumns(s.previewRows) : s.previewColumns;
        QStringList labels;
        for (const QString &c : columns)
            labels.append(importColumnLabel(c, s.customFieldDefs));
        if (!columns.isEmpty()) {
            auto *line = importText(QStringLiteral("列：") + labels.join(QStringLiteral("、")), 12, 400,
                                    &AppPalette::textSecondary, b, true);
            line->setObjectName(QStringLiteral("previewColumnsLine"));
            m_column->addWidget(line);
        }
        // A refresh replaces just the table with the busy view; the counts, options and column
        // line above stay usable.
        if (s.isRefreshingPreview) {
            m_column->addWidget(centredBusyView(b));
        } else if (!s.previewRows.empty() && !columns.isEmpty()) {
            QList<QStringList> rows;
            // Stops at ten rows or at the end of the data, whichever comes first.
            for (std::size_t r = 0; r < std::min<std::size_t>(10, s.previewRows.size()); ++r) {
                QStringList cells;
                for (const QString &c : columns)
                    cells.append(previewCellText(s.previewRows[r], c));
                rows.append(cells);
            }
            auto *area = new QScrollArea(b);
            area->setFrameShape(QFrame::NoFrame);
            // The table has to keep the size it set itself; a wide one is then scrolled sideways
            // and not squeezed.
            area->setWidgetResizable(false);
            auto *table = new PreviewTable(area);
            table->setContent(labels, rows);
            area->setWidget(table);
            const QScreen *screen = this->screen();
            // Limits the table to 40 percent of the usable screen height, or 400 px when no screen
            // is known. On 1000 usable pixels the cap is 400, so a full table asks for 353 plus 16
            // and gets 369; on 720 it is cut to 288 and scrolls.
            const int cap = screen ? int(screen->availableGeometry().height() * 0.4) : 400;
            area->setFixedHeight(std::min(cap, table->height() + 16));
            m_column->addWidget(area);
        } else {
            auto *empty = new ImportBox(nullptr, 0, &AppPalette::border, 1, b);
            empty->setObjectName(QStringLiteral("previewEmpty"));
            empty->setFixedHeight(120);
            // Two cases end up here and get different advice: there are no rows at all, or there
            // are rows but no column to show.
            auto *text = importText(s.previewRows.empty() ? QStringLiteral("暂无预览数据")
                                                          : QStringLiteral("请先在映射步骤选择要导入的字段"),
                                    13, 400, &AppPalette::textSecondary, empty);
            text->setAlignment(Qt::AlignCenter);
            empty->column()->addWidget(text);
            m_column->addWidget(empty);
        }
        // Takes up the spare height, so the content stays at the top when it is shorter than the
        // page.
        m_column->addStretch(1);
        showLaidOut(m_column);
    }

private:
    QPointer<ImportWizard> m_wizard;
    QWidget *m_body;
    QVBoxLayout *m_column;
};

} // namespace

// The only way to create the view from outside, as its class is local to this translation unit.
ImportStepView *import_steps::createPreviewStepView(ImportWizard *wizard)
{
    return new PreviewStepView(wizard);
}

} // namespace corvana
