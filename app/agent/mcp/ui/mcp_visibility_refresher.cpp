#include "app/agent/mcp/ui/mcp_visibility_refresher.h"

#include "app/ui_kit/stack_visibility.h"

#include <QEvent>
#include <QTimer>

namespace corvana {

McpVisibilityRefresher::McpVisibilityRefresher(QWidget *page, std::function<void()> onBackInView)
    : QObject(page)
    , m_page(page)
    , m_onBackInView(std::move(onBackInView))
{
    page->installEventFilter(this);
}

void McpVisibilityRefresher::markPainted()
{
    m_painted = true;
    scheduleCheck();
}

void McpVisibilityRefresher::scheduleCheck()
{
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_checkScheduled = false;
        check();
    });
}

void McpVisibilityRefresher::check()
{
    if (!m_page)
        return;
    // A paint before a hide is stale: only a page still shown counts.
    const bool visible = m_page->isVisible() && (m_painted || isInShownStackChild(m_page));
    m_painted = false;
    if (!visible) {
        m_wasVisible = false;
        return;
    }
    const bool cameBack = m_wasVisible == false;
    m_wasVisible = true;
    if (cameBack && m_onBackInView)
        m_onBackInView();
}

bool McpVisibilityRefresher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page) {
        if (event->type() == QEvent::Show && !m_started) {
            // The refresher starts with the page's first show: a section page
            // built hidden in its stack has not been seen yet.
            m_started = true;
            scheduleCheck();
        } else if (event->type() == QEvent::Hide && m_wasVisible) {
            m_wasVisible = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_mcp_visibility_refresher.cpp"
