/*
 * Draws a title on a blank page and keeps what it was asked to show, for the getters to report.
 * open() stores the target's name, then updates the fields of the branch that matches. Values last
 * until a later request overwrites them.
 */
#include "app/shell_api/section_page.h"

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

void SectionPlaceholderPage::open(const SectionRequest &request)
{
    const QVariantMap &args = request.args;
    const QString &target = request.target;
    // Stored before the comparisons, so a target that no branch handles is still recorded.
    m_lastTarget = target;
    if (target == section_target::tab) {
        const int index = args.value(QStringLiteral("index")).toInt();
        // An index of 6 leaves the current tab as it is; a missing index converts to 0 and selects
        // the first tab.
        if (index >= 0 && index <= 5)
            m_tab = index;
    } else if (target == section_target::pendingView) {
        ++m_pendingRefreshes;
    } else if (target == section_target::focusPending) {
        m_focusedClient = args.value(QStringLiteral("name")).toString();
        m_focusedArchived = args.value(QStringLiteral("archived")).toBool();
        m_tab = 1;
        // The reply is optional, and calling an empty std::function throws.
        if (request.reply)
            request.reply(false);
    } else if (target == section_target::navigationFocus) {
        const QVariant id = args.value(QStringLiteral("clientId"));
        // Without the argument the client is cleared; an empty id is still kept as a value.
        m_clientId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    } else if (target == section_target::timelinePeriod) {
        m_period = args.value(QStringLiteral("period")).toInt();
    } else if (target == section_target::report) {
        m_report = args.value(QStringLiteral("key")).toString();
        m_reportPeriod = args.value(QStringLiteral("period")).toInt();
        // A report also moves the timeline: period 1 sets both fields to 1.
        m_period = m_reportPeriod;
    }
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

#include "moc_section_page.cpp"
