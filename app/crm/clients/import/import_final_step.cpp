/*
 * Draws the wizard's closing step as one view with three screens: confirm, progress and result.
 * The kind string given at construction picks the screen, and each render call discards the old
 * widgets and builds new ones from the ImportWizardState passed in. The view therefore keeps no
 * import data between calls. Button clicks go back to the wizard through a QPointer. The classes
 * are local to this source, so other code gets the view through createFinalStepView.
 */
#include "app/crm/clients/import/import_step_parts.h"

#include "app/crm/clients/import/import_preview_step.h"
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
#include <QVBoxLayout>

namespace corvana {

using namespace import_steps;

// ---------------------------------------------------------------- step 5: confirm, progress, result

namespace {

// The label takes all the spare width, which pushes the value to the right edge. The value's
// object name is built from the label text, so the row labelled 新增 holds "value_新增"; rewording a
// label also changes the name its value is found by.
QWidget *summaryRow(const QString &label, const QString &value, QWidget *parent, RoleFn valueRole = &AppPalette::textPrimary)
{
    auto *w = new QWidget(parent);
    auto *row = rowOf(w);
    row->addWidget(importText(label, 13, 400, &AppPalette::textSecondary, w), 1);
    auto *v = importText(value, 13, 600, valueRole, w);
    v->setObjectName(QStringLiteral("value_") + label);
    row->addWidget(v);
    return w;
}

// A thin bar with two looks. A value strictly between 0 and 1 fills it from the left, and with a
// value outside that range a short block slides across instead.
class ProgressBar : public QWidget
{
public:
    explicit ProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("importProgressBar"));
        setFixedSize(280, 6);
        // Ticks every 40 ms for as long as the widget lives; QObject stops the timer on
        // destruction. timerEvent does not look at the timer id, so a second timer on this widget
        // would also move the block.
        startTimer(40);
    }
    // The value is not clamped. Something like 1.2 fails the isDeterminate test and shows the
    // sliding block, so the fill is not drawn wider than the track.
    void setProgress(double value) { m_value = value; update(); }
    // Both ends are excluded: a value of exactly 1 brings back the sliding block, not a full bar.
    [[nodiscard]] bool isDeterminate() const { return m_value > 0 && m_value < 1; }

protected:
    void timerEvent(QTimerEvent *) override
    {
        if (!isDeterminate() && isVisible()) {
            // At a width of 280 the phase wraps at 360, so a pass takes 360 / 6 = 60 ticks, or 2.4
            // seconds. The extra 80 is the block's own length, which lets it leave on the right
            // before it enters again on the left.
            m_phase = (m_phase + 6) % (width() + 80);
            update();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRoundRect(painter, rect(), 3, withAlpha(p.accent, 0.15), QColor(), 0);
        // The sliding block starts at m_phase - 80 and is cut to the track. At phase 40 it spans
        // -40 to 40, of which 0 to 40 is painted.
        if (isDeterminate())
            fillRoundRect(painter, QRectF(0, 0, width() * m_value, height()), 3, p.accent, QColor(), 0);
        else
            fillRoundRect(painter, QRectF(m_phase - 80, 0, 80, height()).intersected(rect()), 3, p.accent, QColor(), 0);
    }

private:
    double m_value = 0;
    int m_phase = 0;
};

class FinalStepView : public ImportStepView
{
public:
    FinalStepView(ImportWizard *wizard, QString kind)
        : ImportStepView(wizard)
        , m_wizard(wizard)
        , m_kind(std::move(kind))
    {
        // Reads m_kind because the kind parameter has already been moved from.
        setObjectName(QStringLiteral("importFinal_") + m_kind);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(12);
    }

    void render(const ImportWizardState &s) override
    {
        // Emptying the column has to come first, since the render functions below only append.
        // Without it each state change would stack another screen under the last.
        clearLayout(m_column);
        // A kind other than "result" or "progress" falls through to the confirm screen, so a
        // misspelt kind shows that screen and raises no error.
        if (m_kind == u"result")
            renderResult(s);
        else if (m_kind == u"progress")
            renderProgress(s);
        else
            renderConfirm(s);
        showLaidOut(m_column);
    }

private:
    void renderConfirm(const ImportWizardState &s)
    {
        // The click handler captures this guarded pointer, not the view. It turns null when the
        // wizard is destroyed, and the click then does nothing.
        QPointer<ImportWizard> w(m_wizard);
        // One count feeds the summary row, the credit estimate and the check that enables the
        // button, so the three agree.
        const qint64 rows = s.finalRowCount();
        auto *card = new ImportBox(nullptr, 0, &AppPalette::border, 1, this);
        auto *title = new QWidget(card);
        auto *titleRow = rowOf(title);
        titleRow->addWidget(importMark(Glyph::infoOutline, 18, &AppPalette::accent, title));
        titleRow->addWidget(importText(QStringLiteral("导入确认"), 15, 600, &AppPalette::textPrimary, title), 1);
        card->column()->addWidget(title);
        card->column()->addWidget(summaryRow(QStringLiteral("导入数量"), QString::number(rows) + QStringLiteral(" 条"), card));
        card->column()->addWidget(summaryRow(QStringLiteral("导入模式"), importModeConfirmText(s.importMode), card));
        card->column()->addWidget(summaryRow(QStringLiteral("重复处理"), duplicateHandlingConfirmText(s.duplicateHandling), card));
        m_column->addWidget(card);
        if (s.aiAnalysisEnabled) {
            auto *ai = new ImportBox(&AppPalette::accent, 0.08, nullptr, 0, this);
            ai->setObjectName(QStringLiteral("aiNote"));
            auto *line = new QWidget(ai);
            auto *row = rowOf(line);
            row->addWidget(importMark(Glyph::sparkle, 18, &AppPalette::accent, line));
            auto *texts = new QWidget(line);
            auto *tc = new QVBoxLayout(texts);
            tc->setContentsMargins(0, 0, 0, 0);
            tc->addWidget(importText(QStringLiteral("AI增强处理已开启"), 13, 600, &AppPalette::textPrimary, texts));
            tc->addWidget(importText(QStringLiteral("数据清洗、格式标准化"), 12, 400, &AppPalette::textSecondary, texts));
            row->addWidget(texts, 1);
            auto *chip = importText(creditEstimateText(rows), 12, 600, &AppPalette::accent, line);
            chip->setObjectName(QStringLiteral("creditEstimate"));
            row->addWidget(chip);
            ai->column()->addWidget(line);
            m_column->addWidget(ai);
        }
        // After an unanswered import the history comes first: the rows may be in.
        const bool historyFirst = s.lastImportUnknown && !s.historySeenSinceUnknown;
        // An unknown outcome takes precedence over a plain failure, as the two call for different
        // advice: check the history first, or simply try again. The unknown case shows its line
        // even without an error text, while the failure case needs a non-empty one. At most one of
        // them is added, which is why both can use the same object name.
        if (s.lastImportUnknown)
            m_column->addWidget(tintedLine(Glyph::warning,
                                           QStringLiteral("上次导入结果未知：") + s.lastImportError.value_or(QString())
                                               + (historyFirst
                                                      ? QStringLiteral("\n请先查看导入历史，确认其中没有本次导入后再重试")
                                                      : QStringLiteral("\n导入历史中没有本次导入时，可点击「确认导入」重试")),
                                           &AppPalette::warning, this, QStringLiteral("lastImportError")));
        else if (s.lastImportError && !s.lastImportError->isEmpty())
            m_column->addWidget(tintedLine(Glyph::errorOutline,
                                           QStringLiteral("上次导入失败：") + *s.lastImportError
                                               + QStringLiteral("\n可点击「确认导入」重试"),
                                           &AppPalette::danger, this, QStringLiteral("lastImportError")));
        // historyFirst changes only the wording here. The click calls startImport under either
        // label, so whether the history opens or an import runs is not decided in this view.
        auto *start = new CorvanaButton(
            historyFirst ? QStringLiteral("查看导入历史") : QStringLiteral("确认导入"),
            [w] {
                if (w) {
                    auto importing = w->startImport();
                    Q_UNUSED(importing);
                }
            },
            CorvanaButtonVariant::primary, CorvanaButtonSize::large, this);
        start->setObjectName(QStringLiteral("startImport"));
        // With zero rows the button stays visible but cannot be pressed.
        start->setEnabled(rows >= 1);
        m_column->addWidget(start, 0, Qt::AlignHCenter);
        m_column->addStretch(1);
    }

    void renderProgress(const ImportWizardState &s)
    {
        m_column->addStretch(1);
        m_column->addWidget(new BusyRing(40, this), 0, Qt::AlignHCenter);
        m_column->addWidget(importText(QStringLiteral("正在导入..."), 16, 600, &AppPalette::textPrimary, this), 0,
                            Qt::AlignHCenter);
        // A new bar is made on each render, so the sliding block starts again from phase 0
        // whenever the state is drawn anew.
        auto *bar = new ProgressBar(this);
        bar->setProgress(s.importProgress);
        m_column->addWidget(bar, 0, Qt::AlignHCenter);
        // The percentage appears only when the bar shows a real fraction. The cast cuts off
        // decimals: 0.456 reads 45% and 0.004 reads 0%.
        if (bar->isDeterminate()) {
            auto *percent = importText(QString::number(qint64(s.importProgress * 100)) + QStringLiteral("%"), 13, 500,
                                       &AppPalette::textSecondary, this);
            percent->setObjectName(QStringLiteral("importPercent"));
            m_column->addWidget(percent, 0, Qt::AlignHCenter);
        }
        m_column->addWidget(importText(QStringLiteral("请勿关闭此页面，导入将自动完成"), 12, 400, &AppPalette::textTertiary, this),
                            0, Qt::AlignHCenter);
        m_column->addStretch(1);
    }

    void renderResult(const ImportWizardState &s)
    {
        // importResult must be set before a view of kind "result" is rendered, because it is
        // dereferenced here directly.
        const Json &r = *s.importResult;
        // The type is tested before the value is read as a bool, since value() with a bool default
        // throws when the key holds another type. A missing key, a string "true" or a result that
        // is not an object all count as failure.
        const bool success = r.is_object() && r.value("success", Json()).is_boolean() && r.value("success", false);
        // Reads a count leniently: a missing key or a non-number gives 0, and a fraction is cut,
        // so 2.7 gives 2. The number goes through double, so both integer and floating JSON
        // numbers are accepted.
        auto intOf = [&r](const char *key) -> qint64 {
            const Json v = r.is_object() ? r.value(key, Json()) : Json();
            return v.is_number() ? qint64(v.get<double>()) : 0;
        };
        const Json errors = r.is_object() ? r.value("errors", Json()) : Json();
        m_column->addStretch(1);
        auto *circle = new ImportBox(success ? &AppPalette::success : &AppPalette::danger, 0.12, nullptr, 0, this);
        circle->setFixedSize(80, 80);
        // Half of the fixed size of 80, which makes the box a full circle. Change the two
        // together.
        circle->setRadius(40);
        circle->column()->addWidget(importMark(success ? Glyph::check : Glyph::close, 36,
                                               success ? &AppPalette::success : &AppPalette::danger, circle),
                                    0, Qt::AlignCenter);
        m_column->addWidget(circle, 0, Qt::AlignHCenter);
        auto *title = importText(success ? QStringLiteral("导入成功！") : QStringLiteral("导入失败"), 20, 700,
                                 &AppPalette::textPrimary, this);
        title->setObjectName(QStringLiteral("resultTitle"));
        m_column->addWidget(title, 0, Qt::AlignHCenter);
        auto *card = new ImportBox(nullptr, 0, &AppPalette::border, 1, this);
        card->setFixedWidth(320);
        card->column()->addWidget(summaryRow(QStringLiteral("新增"), QString::number(intOf("imported")) + QStringLiteral(" 条"),
                                             card, &AppPalette::success));
        card->column()->addWidget(summaryRow(QStringLiteral("更新"), QString::number(intOf("updated")) + QStringLiteral(" 条"),
                                             card, &AppPalette::accent));
        card->column()->addWidget(summaryRow(QStringLiteral("跳过"), QString::number(intOf("skipped")) + QStringLiteral(" 条"),
                                             card, &AppPalette::warning));
        m_column->addWidget(card, 0, Qt::AlignHCenter);
        // Tested apart from the success flag, so a successful import with some rejected rows shows
        // the success title and this line as well.
        if (errors.is_array() && !errors.empty()) {
            auto *line = importText(QStringLiteral("有 ") + QString::number(errors.size()) + QStringLiteral(" 条数据导入失败"), 13,
                                    500, &AppPalette::danger, this);
            line->setObjectName(QStringLiteral("resultErrors"));
            m_column->addWidget(line, 0, Qt::AlignHCenter);
        }
        QPointer<ImportWizard> w(m_wizard);
        auto *buttons = new QWidget(this);
        auto *row = rowOf(buttons, 12);
        auto *back = new CorvanaButton(QStringLiteral("返回列表"), [w] {
            if (w)
                w->returnToList();
        }, CorvanaButtonVariant::primary, CorvanaButtonSize::medium, buttons);
        back->setObjectName(QStringLiteral("returnToList"));
        auto *again = new CorvanaButton(QStringLiteral("继续导入"), [w] {
            if (w)
                w->reset();
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::medium, buttons);
        again->setObjectName(QStringLiteral("importAgain"));
        row->addWidget(back);
        row->addWidget(again);
        m_column->addWidget(buttons, 0, Qt::AlignHCenter);
        m_column->addStretch(1);
    }

    QPointer<ImportWizard> m_wizard;
    QString m_kind;
    // Installed as the view's own layout, so Qt deletes it with the view. Renders empty it and
    // fill it again but keep the object.
    QVBoxLayout *m_column;
};

} // namespace

ImportStepView *import_steps::createFinalStepView(ImportWizard *wizard, const QString &kind)
{
    return new FinalStepView(wizard, kind);
}

} // namespace corvana
