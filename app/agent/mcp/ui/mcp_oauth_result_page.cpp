/*
 * Finishes an OAuth callback and shows how it went. The constructor lays out a fixed frame and
 * schedules the exchange; each state the exchange reports goes through setState, which stores it
 * and rebuilds the column from scratch. What is on screen therefore depends on `m_state` alone.
 */
#include "app/agent/mcp/ui/mcp_oauth_result_page.h"

#include "app/shell_api/navigator.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

McpOAuthResultPage::McpOAuthResultPage(QUrl uri, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mcpOAuthResultPage"));
    auto *outer = new QVBoxLayout(this);
    // Stretch 1 above and 2 below place the box over the middle: of 300 spare pixels, 100 go above
    // it and 200 below.
    outer->addStretch(1);
    auto *box = new QWidget;
    // Wide enough that a message reads on one or two lines.
    box->setMinimumWidth(360);
    box->setMaximumWidth(520);
    m_column = new QVBoxLayout(box);
    m_column->setSpacing(12);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    rebuild();
    QPointer<McpOAuthResultPage> self(this);
    // Once, from the event loop: the route's page is in place before the exchange runs.
    QTimer::singleShot(0, this, [self, uri] {
        if (!self)
            return;
        // The exchange may outlast the page, so its callback checks `self` each time. Dropping the
        // returned task does not stop a QCoro coroutine that is already running.
        auto completing = McpOAuthCallback::complete(uri, [self](McpOAuthCallbackState state) {
            if (self)
                self->setState(std::move(state));
        });
        Q_UNUSED(completing);
    });
}

void McpOAuthResultPage::setState(McpOAuthCallbackState state)
{
    m_state = std::move(state);
    rebuild();
}

void McpOAuthResultPage::rebuild()
{
    // takeAt only removes the item from the layout; the widget would stay a visible child of the
    // box if it were not deleted too.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The button it pointed to has just been deleted, and the loading state creates no new one.
    m_return = nullptr;
    if (m_state.status == u"loading") {
        auto *ring = new BusyRing(28);
        ring->setObjectName(QStringLiteral("mcpOAuthLoading"));
        m_column->addWidget(ring, 0, Qt::AlignHCenter);
        return;
    }
    // Any status other than "loading" and "success" is shown as a failure.
    const bool success = m_state.status == u"success";
    auto *icon = success ? IconButton::mark(Glyph::checkCircle, 64, &AppPalette::success, this)
                         : IconButton::mark(Glyph::errorOutline, 64, &AppPalette::danger, this);
    icon->setObjectName(QStringLiteral("mcpOAuthIcon"));
    m_column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new StyledLabel(success ? QStringLiteral("OAuth 授权成功") : QStringLiteral("OAuth 授权失败"),
                                  [](const AppPalette &p) { return textStyle(18, 600, p.textPrimary); });
    title->setObjectName(QStringLiteral("mcpOAuthTitle"));
    title->setAlignment(Qt::AlignCenter);
    m_column->addWidget(title);
    if (!m_state.message.isEmpty()) {
        auto *message = new StyledLabel(m_state.message,
                                        [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); });
        message->setObjectName(QStringLiteral("mcpOAuthMessage"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        m_column->addWidget(message);
    }
    QPointer<McpOAuthResultPage> self(this);
    m_return = new CorvanaButton(QStringLiteral("返回 MCP 管理"), [self] {
        if (self)
            self->returnToMcpSettings();
    }, CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    m_return->setObjectName(QStringLiteral("mcpOAuthReturn"));
    m_column->addWidget(m_return, 0, Qt::AlignHCenter);
    ThemeProvider::restyleTree(this);
}

// Shared by the button and the page frame's callback. With another page underneath, popping
// returns to it; at depth 1, or with no navigator, there is nothing to go back to, so the settings
// route is pushed instead.
void McpOAuthResultPage::returnToMcpSettings()
{
    Navigator *navigator = AppRouter::navigator();
    if (navigator && navigator->depth() > 1) {
        navigator->pop();
        return;
    }
    auto pushing = AppRouter::pushNamed(QStringLiteral("/mcp-settings"));
    Q_UNUSED(pushing);
}

} // namespace corvana

#include "moc_mcp_oauth_result_page.cpp"
