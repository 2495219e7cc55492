/*
 * Lays a fixed-height header bar over a body that takes the remaining height, and paints both
 * surfaces from the palette. The constructor builds and wires everything; the paint handlers look
 * the palette up on each paint, so they hold no colours that could go stale. A tap on the back
 * arrow goes either to the callback or to backRequested(), not to both.
 */
#include "app/ui_kit/page_frame.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {
class HeaderBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), p.surface);
        painter.fillRect(QRect(0, height() - 1, width(), 1), p.border);
    }
};
} // namespace

// A null body is replaced by an empty widget, so body() and the column layout have a widget to
// work with.
PageFrame::PageFrame(QString title, QWidget *body, bool showBack, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_header(new HeaderBar(this))
    , m_body(body ? body : new QWidget)
    , m_onBack(std::move(onBack))
{
    setAccessibleName(title);
    m_header->setFixedHeight(52);
    auto *row = new QHBoxLayout(m_header);
    // The bottom margin keeps the row off the border: in a 52-pixel bar the line is painted at y =
    // 51.
    row->setContentsMargins(16, 0, 16, 1);
    row->setSpacing(0);
    if (showBack) {
        m_back = new IconButton(Glyph::arrowBack, 20, &AppPalette::textPrimary, m_header);
        m_back->setHitSize(QSize(36, 36));
        m_back->setAccessibleName(QStringLiteral("返回"));
        m_back->setOnTap([this] {
            if (m_onBack) {
                // Runs a copy, because a callback that deletes the page also destroys m_onBack
                // while the call is still going on.
                auto back = m_onBack;
                back();
            } else {
                Q_EMIT backRequested();
            }
        });
        row->addWidget(m_back);
        row->addSpacing(8);
    }
    auto *titleLabel = new StyledLabel(title, [](const AppPalette &p) {
        return textStyle(24, QFont::DemiBold, p.textPrimary);
    }, m_header);
    row->addWidget(titleLabel, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_body, 1);
}

void PageFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppPalette::of(this).background);
}

} // namespace corvana

#include "moc_page_frame.cpp"
