#include "app/core/shell/section_page.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/text_styles.h"

#include <QPainter>

namespace corvana {

SectionPlaceholderPage::SectionPlaceholderPage(QString title, QString identity, QWidget *parent)
    : SectionPage(parent)
    , m_title(std::move(title))
    , m_identity(std::move(identity))
{
    setObjectName(QStringLiteral("sectionPage"));
    setAccessibleName(m_title);
}

void SectionPlaceholderPage::showTab(int index)
{
    if (index >= 0 && index <= 5)
        m_tab = index;
}

void SectionPlaceholderPage::focusPendingClient(const QString &name, bool archived,
                                                std::function<void(bool found)> found)
{
    m_focusedClient = name;
    m_focusedArchived = archived;
    m_tab = 1;
    if (found)
        found(false);
}

void SectionPlaceholderPage::openReport(const QString &key, int period)
{
    m_report = key;
    m_reportPeriod = period;
    m_period = period;
}

void SectionPlaceholderPage::setNavigationFocus(const std::optional<QString> &clientId,
                                                const std::optional<QString> &, bool)
{
    m_clientId = clientId;
}

void SectionPlaceholderPage::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), palette.background);
    const TextStyle title = AppTextStyles::title(palette);
    painter.setFont(title.font);
    painter.setPen(title.color);
    painter.drawText(rect().adjusted(32, 28, -32, -28), Qt::AlignLeft | Qt::AlignTop, m_title);
}

} // namespace corvana
