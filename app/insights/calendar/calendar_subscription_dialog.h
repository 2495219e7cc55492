#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class DialogRoute;

// "订阅系统日历": reads, enables, renews and disables the action feed. The link
// shows only after a new one was made in this dialog.
class CalendarSubscriptionDialog : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarSubscriptionDialog(QWidget *parent = nullptr);

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString> &url() const { return m_url; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_errorText; }
    [[nodiscard]] QString statusText() const;
    // The buttons shown now, in order.
    [[nodiscard]] QList<CorvanaButton *> buttons() const;
    [[nodiscard]] QWidget *actionRow() const { return m_actions; }

    QCoro::Task<> loadState();
    QCoro::Task<> enableOrRenew();
    QCoro::Task<> disable();
    void copyLink();

private:
    void rebuild();

    bool m_loading = true;
    bool m_enabled = false;
    bool m_busy = false;
    std::optional<QString> m_url;
    std::optional<QString> m_errorText;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_actions = nullptr;
};

QCoro::Task<> showCalendarSubscriptionDialog(QWidget *context);

} // namespace corvana
