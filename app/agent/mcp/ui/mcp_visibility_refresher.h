#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

// Reloads a page quietly when it comes back into view (its section selected
// again, a route above it popped). The page's body reports each paint through
// markPainted(); the check runs on the next event-loop turn. A hidden page
// does not paint, so its hide event marks it not visible instead of a check
// on every turn. The first sight never calls back: the page's own start loads.
class McpVisibilityRefresher : public QObject
{
    Q_OBJECT
public:
    McpVisibilityRefresher(QWidget *page, std::function<void()> onBackInView);

    void markPainted();
    void scheduleCheck();
    void check();

    [[nodiscard]] bool painted() const { return m_painted; }
    [[nodiscard]] bool checkScheduled() const { return m_checkScheduled; }
    [[nodiscard]] std::optional<bool> wasVisible() const { return m_wasVisible; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_page;
    std::function<void()> m_onBackInView;
    bool m_started = false;
    bool m_painted = false;
    bool m_checkScheduled = false;
    std::optional<bool> m_wasVisible;
};

} // namespace corvana
