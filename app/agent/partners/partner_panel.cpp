/*
 * Lays out a dialog panel as one column of title row, body and action row, and paints its rounded
 * background. The constructor builds the two rows; setBody() and setActions() rely on the
 * positions it leaves. presentPartnerPanel() fits a finished panel to the window and puts it on a
 * route.
 */
#include "app/agent/partners/partner_panel.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvana {

PartnerPanel::PartnerPanel(int width, int height, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_width(width), m_height(height)
{
    setFixedWidth(width);
    resize(width, height);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 20, 24, 20);
    m_column->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    m_title = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(16, QFont::DemiBold, p.textPrimary); },
                              this);
    m_title->setMinimumHeight(28);
    titleRow->addWidget(m_title, 1);
    m_close = new IconButton(Glyph::close, 20, &AppPalette::textTertiary, this);
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setOnTap(std::move(onClose));
    titleRow->addWidget(m_close);
    m_column->addLayout(titleRow);
    m_actionRow = new QHBoxLayout;
    m_actionRow->setSpacing(8);
    // This stretch stays at index 0 and pushes the actions to the right.
    m_actionRow->addStretch(1);
    m_column->addLayout(m_actionRow);
}

void PartnerPanel::setTitle(const QString &title)
{
    m_title->setText(title);
}

// The body goes in at index 1, between the title row at 0 and the action row. deleteLater() lets a
// handler inside the old body make this call; the new body must be a different widget.
void PartnerPanel::setBody(QWidget *body)
{
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    // In place of the stretch between the title and the actions.
    m_column->insertWidget(1, body, 1);
    body->show();
}

void PartnerPanel::setActions(const QList<QWidget *> &actions)
{
    // Stops at 1 to keep the stretch. takeAt() hands over the layout item but not its widget, so
    // the two are released separately.
    while (m_actionRow->count() > 1) {
        QLayoutItem *item = m_actionRow->takeAt(1);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (QWidget *action : actions)
        m_actionRow->addWidget(action);
}

void PartnerPanel::setCloseEnabled(bool enabled)
{
    m_close->setEnabled(enabled);
}

// With m_height 560, a window 800 high allows 680, so 560 stays; one 600 high gives 510. Without a
// window, or with one of height 0, m_height applies.
void PartnerPanel::fitTo(QWidget *window)
{
    int h = m_height;
    if (window && window->height() > 0)
        h = std::min(h, window->height() * 85 / 100);
    setFixedHeight(h);
}

void PartnerPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, AppPalette::of(this).surfaceRaised);
}

DialogRoute *presentPartnerPanel(QWidget *context, PartnerPanel *panel, std::function<void()> onDismiss)
{
    auto *route = new DialogRoute(context);
    route->setDismissOnBackdrop(false);
    route->setOnDismiss(std::move(onDismiss));
    panel->fitTo(context ? context->window() : nullptr);
    route->setContent(panel);
    // Runs after setContent(), so the restyling covers the panel as part of the route.
    ThemeProvider::restyleTree(route);
    route->present();
    return route;
}

} // namespace corvana

#include "moc_partner_panel.cpp"
