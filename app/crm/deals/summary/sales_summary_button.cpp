/*
 * Shows one of two widgets, a button or an inert chip, for the summary state of a closed deal.
 * Each setInputs call works out the mode afresh from the reviews and the generating flag, then
 * sets label, icon, colour, tooltip and action together, so nothing lingers from the mode before.
 * Taps reach the owner through the two callbacks taken at construction.
 */
#include "app/crm/deals/summary/sales_summary_button.h"

#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvana {

namespace {

// The inert chip while a generation is being polled.
class GeneratingChip : public QWidget
{
public:
    GeneratingChip()
    {
        setAccessibleName(QStringLiteral("生成中..."));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 10, 4);
        row->setSpacing(6);
        auto *ring = new BusyRing(12);
        ring->setColorRole(&AppPalette::warning);
        row->addWidget(ring);
        row->addWidget(new StyledLabel(QStringLiteral("生成中..."),
                                       [](const AppPalette &p) { return textStyle(12, 500, p.warning); }));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor warning = AppPalette::of(this).warning;
        QPainterPath shape;
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole outline
        // inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(shape, withAlpha(warning, 0.12));
        p.setPen(QPen(withAlpha(warning, 0.3), 1));
        p.drawPath(shape);
    }
};

} // namespace

SalesSummaryButton::SalesSummaryButton(std::function<void()> onView, std::function<void()> onGenerate,
                                       QWidget *parent)
    : QWidget(parent)
    , m_onView(std::move(onView))
    , m_onGenerate(std::move(onGenerate))
    , m_button(new TextButton(QStringLiteral("AI总结")))
    , m_chip(new GeneratingChip)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    row->addWidget(m_chip);
    m_button->setLabelSize(13);
    // Comes after both widgets are in the layout, since showing a widget without a parent would
    // open it as a window.
    setInputs({});
}

void SalesSummaryButton::setInputs(const Inputs &inputs)
{
    // The fallback is on by default: a won deal that no review names still matches a review
    // without deal whose outcome is "won", and the tooltip below then says it is shared.
    const SalesSummaryMatch match = salesSummaryForDeal(inputs.summaries, inputs.stage, inputs.dealId);
    // A running generation outranks a finished review; a processing or failed review ends in
    // generate.
    if (inputs.generating)
        m_mode = Mode::generating;
    else if (match.summary && match.summary->isDone())
        m_mode = Mode::view;
    else
        m_mode = Mode::generate;

    m_chip->setVisible(m_mode == Mode::generating);
    m_button->setVisible(m_mode != Mode::generating);
    if (m_mode == Mode::view) {
        m_button->setLabel(QStringLiteral("查看总结"));
        m_button->setIcon(glyphIcon(Glyph::eye));
        m_button->setColor([](const AppPalette &p) { return p.success; });
        m_button->setToolTip(match.shared ? QStringLiteral("历史总结（未关联具体商机，同阶段商机共用）") : QString());
        m_button->setAction(m_onView);
    } else {
        m_button->setLabel(QStringLiteral("AI总结"));
        m_button->setIcon(glyphIcon(Glyph::sparkle));
        m_button->setColor([](const AppPalette &p) { return p.accent; });
        m_button->setToolTip({});
        m_button->setAction(m_onGenerate);
    }
    m_button->setAccessibleName(m_button->label());
}

QString SalesSummaryButton::label() const
{
    // While generating, the hidden button still carries "AI总结", so the chip's text is given
    // instead.
    return m_mode == Mode::generating ? QStringLiteral("生成中...") : m_button->label();
}

QString SalesSummaryButton::hint() const
{
    return m_mode == Mode::view ? m_button->toolTip() : QString();
}

} // namespace corvana

#include "moc_sales_summary_button.cpp"
