/*
 * Shows the wizard's analysis phase as a centred column: a circle, a title, a line of explanation
 * and, after a failure, a red box with the reason and a retry button. render() works out the whole
 * picture from the ImportWizardState it is given, so the panel keeps no analysis state beyond the
 * circle's failed flag. Control leaves through the retry button, which calls runAnalysis() on the
 * wizard. The widgets are local to this file, and createAnalysisStepView() hands the panel out as
 * a plain ImportStepView.
 */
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
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

using namespace import_steps;

// ---------------------------------------------------------------- step 2: analysis panel

namespace {

// A tinted disc with one of two things in its middle: the turning ring as a child widget, or an
// error glyph painted by the disc itself.
class AnalysisCircle : public QWidget
{
public:
    explicit AnalysisCircle(QWidget *parent)
        : QWidget(parent)
    {
        // The ring is centred by hand: 22 + 36 + 22 = 80. The error glyph in paintEvent uses the
        // same 22/36 box, so a change of size has to be made in both places.
        setFixedSize(80, 80);
        m_ring = new BusyRing(36, this);
        m_ring->move(22, 22);
    }
    void setFailed(bool failed)
    {
        m_failed = failed;
        // The ring is a child and would be drawn over the glyph, so it is hidden before the failed
        // look is painted.
        m_ring->setVisible(!failed);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(m_failed ? p.danger : p.accent, 0.12));
        painter.drawEllipse(rect());
        if (m_failed)
            paintTintedIcon(painter, glyphIcon(Glyph::errorOutline), QRectF(22, 22, 36, 36), p.danger);
    }

private:
    BusyRing *m_ring;
    bool m_failed = false;
};

class AnalysisPanelView : public ImportStepView
{
public:
    explicit AnalysisPanelView(ImportWizard *wizard)
        : ImportStepView(wizard)
    {
        setObjectName(QStringLiteral("importAnalysisPanel"));
        auto *column = new QVBoxLayout(this);
        column->setSpacing(12);
        column->addStretch(1);
        m_circle = new AnalysisCircle(this);
        column->addWidget(m_circle, 0, Qt::AlignHCenter);
        m_title = importText(QString(), 16, 600, &AppPalette::textPrimary, this);
        m_title->setObjectName(QStringLiteral("analysisTitle"));
        column->addWidget(m_title, 0, Qt::AlignHCenter);
        m_line = importText(QString(), 13, 400, &AppPalette::textSecondary, this);
        m_line->setObjectName(QStringLiteral("analysisLine"));
        column->addWidget(m_line, 0, Qt::AlignHCenter);
        m_errorBox = new ImportBox(&AppPalette::danger, 0.1, &AppPalette::danger, 1, this);
        m_errorBox->setObjectName(QStringLiteral("analysisError"));
        m_errorBox->setMaximumWidth(520);
        auto *errorLine = new QWidget(m_errorBox);
        auto *errorRow = rowOf(errorLine);
        errorRow->addWidget(importMark(Glyph::errorOutline, 18, &AppPalette::danger, errorLine), 0, Qt::AlignTop);
        m_errorText = importText(QString(), 13, 400, &AppPalette::danger, errorLine, true);
        errorRow->addWidget(m_errorText, 1);
        m_errorBox->column()->addWidget(errorLine);
        // Centred by stretches, not by alignment: an aligned box is as narrow as
        // its hint while its row is as tall as its text is at the full width,
        // which clipped a reason that wraps.
        m_errorHolder = new QWidget(this);
        auto *centre = rowOf(m_errorHolder, 0);
        centre->addStretch(1);
        // The box outweighs the stretches 100 to 1, so it takes nearly the full width until its
        // maximum of 520 stops it; the stretches then share the remainder equally and keep it
        // centred.
        centre->addWidget(m_errorBox, 100);
        centre->addStretch(1);
        column->addWidget(m_errorHolder);
        // The button's handler may run after the wizard is gone; the guarded pointer then reads as
        // null and the tap does nothing.
        QPointer<ImportWizard> w(wizard);
        m_retry = new CorvanaButton(
            QStringLiteral("重新分析"),
            [w] {
                if (w) {
                    auto analysing = w->runAnalysis();
                    Q_UNUSED(analysing);
                }
            },
            CorvanaButtonVariant::primary, CorvanaButtonSize::medium, this);
        m_retry->setObjectName(QStringLiteral("analysisRetry"));
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

    void render(const ImportWizardState &s) override
    {
        // An error counts as failed once no analysis is running. A message left over from the
        // previous attempt therefore stays hidden during a retry, and the ring and progress title
        // show instead.
        const bool failed = !s.isAnalyzing && s.analysisError;
        m_circle->setFailed(failed);
        m_title->setPlainText(failed ? QStringLiteral("分析未完成")
                                     : (s.aiAnalysisEnabled ? QStringLiteral("AI 正在分析表格列含义…")
                                                            : QStringLiteral("正在识别表头与规则匹配…")));
        m_line->setPlainText(s.aiAnalysisEnabled ? QStringLiteral("将分析全部列含义并匹配澜序字段")
                                                 : QStringLiteral("规则匹配不消耗 AI 积分"));
        m_errorHolder->setVisible(failed);
        m_retry->setVisible(failed);
        // The error is an optional, and `failed` is what proves it holds a value; reading it
        // outside this condition would be undefined when there is none.
        if (failed)
            m_errorText->setPlainText(*s.analysisError);
    }

private:
    AnalysisCircle *m_circle;
    StyledLabel *m_title;
    StyledLabel *m_line;
    QWidget *m_errorHolder;
    ImportBox *m_errorBox;
    StyledLabel *m_errorText;
    CorvanaButton *m_retry;
};

} // namespace

ImportStepView *import_steps::createAnalysisStepView(ImportWizard *wizard)
{
    return new AnalysisPanelView(wizard);
}

} // namespace corvana
