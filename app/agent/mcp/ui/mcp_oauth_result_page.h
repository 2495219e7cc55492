#pragma once

#include "app/agent/mcp/mcp_oauth.h"

#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;

// Where the web site's callback page lands on "/mcp-oauth-callback": runs the
// exchange once at its start and shows loading, success or the error.
class McpOAuthResultPage : public QWidget
{
    Q_OBJECT
public:
    explicit McpOAuthResultPage(QUrl uri, QWidget *parent = nullptr);

    [[nodiscard]] const McpOAuthCallbackState &state() const { return m_state; }
    void setState(McpOAuthCallbackState state);
    [[nodiscard]] CorvanaButton *returnButton() const { return m_return; }
    // Pops this page when the navigator can, else pushes "/mcp-settings".
    void returnToMcpSettings();

private:
    void rebuild();

    McpOAuthCallbackState m_state;
    QVBoxLayout *m_column = nullptr;
    CorvanaButton *m_return = nullptr;
};

} // namespace corvana
