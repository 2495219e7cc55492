/*
 * Shows and changes the state of a calendar subscription in a small dialog. Each request is a
 * coroutine that sets a flag, calls rebuild() to redraw everything from the members, awaits the
 * API, updates the members and calls rebuild() again. After an await the dialog may be gone, so a
 * QPointer taken beforehand is tested before a member is touched. m_loading swaps the body for a
 * ring, while m_busy lets one enable or disable request run at a time. The function at the end
 * puts the dialog in a frame and waits until its route finishes.
 */
#include "app/insights/calendar/calendar_subscription_dialog.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/crm/deals/calendar_subscription.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

namespace {

const QString subscribeTag = QStringLiteral("CalendarSubscribe");

} // namespace

CalendarSubscriptionDialog::CalendarSubscriptionDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarSubscriptionDialog"));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(12);
    m_actions = new QWidget(this);
    new QHBoxLayout(m_actions);
    m_actions->layout()->setContentsMargins(0, 0, 0, 0);
    // m_body and m_actions must exist before this call, since rebuild() fills both. loadState()
    // then starts at once and runs on after the task object is dropped.
    rebuild();
    auto loading = loadState();
    Q_UNUSED(loading);
}

// First match wins: an error hides the other texts, and an enabled subscription without a link
// gets its own text because loadState() takes over only the enabled flag and never a link.
QString CalendarSubscriptionDialog::statusText() const
{
    if (m_errorText)
        return *m_errorText;
    if (!m_enabled)
        return QStringLiteral("当前未开启订阅。");
    if (!m_url || m_url->isEmpty())
        return QStringLiteral("订阅已开启。点「重置链接」获取新的订阅地址。");
    return QStringLiteral("订阅链接（重置后旧链接失效）：");
}

QList<CorvanaButton *> CalendarSubscriptionDialog::buttons() const
{
    QList<CorvanaButton *> out;
    for (QObject *child : m_actions->children())
        if (auto *b = qobject_cast<CorvanaButton *>(child))
            out.append(b);
    return out;
}

// Redraws from the members alone, so a caller changes state first and rebuilds after.
void CalendarSubscriptionDialog::rebuild()
{
    while (m_body->count() > 0) {
        QLayoutItem *item = m_body->takeAt(0);
        // The action row outlives each rebuild; just its layout item is dropped here, and the row
        // is added again below.
        if (item->widget() && item->widget() != m_actions)
            item->widget()->deleteLater();
        delete item;
    }
    // Deferred deletion matters because a rebuild can start inside the tap handler of one of these
    // buttons, which must live until that handler returns.
    for (CorvanaButton *b : buttons())
        b->deleteLater();
    if (m_loading) {
        m_body->addWidget(new BusyRing(28, this), 0, Qt::AlignCenter);
        m_body->addWidget(m_actions);
        ThemeProvider::restyleTree(this);
        return;
    }
    m_body->addWidget(DialogFrame::bodyText(
        QStringLiteral("把行动清单同步到系统日历（桌面日历应用 / Google Calendar 等），在日历 App 中选择「添加订阅日历」并粘贴链接。约 30 分钟自动更新一次。注意：行动标题与摘要会同步至你所订阅的日历服务。"),
        this));
    const bool error = m_errorText.has_value();
    auto *status = new StyledLabel(statusText(), [error](const AppPalette &p) {
        return error ? textStyle(14, 400, p.danger) : AppTextStyles::body(p);
    }, this);
    status->setObjectName(QStringLiteral("subscriptionStatus"));
    status->setWordWrap(true);
    m_body->addWidget(status);
    if (!error && m_enabled && m_url && !m_url->isEmpty()) {
        auto *box = new QFrame(this);
        box->setObjectName(QStringLiteral("subscriptionLinkBox"));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(10, 10, 10, 10);
        auto *link = new StyledLabel(*m_url, [](const AppPalette &p) {
            TextStyle s = textStyle(11, 400, p.textPrimary);
            s.font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
            return s;
        }, box);
        link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        link->setWordWrap(true);
        boxLayout->addWidget(link);
        const AppPalette &palette = AppPalette::of(this);
        box->setStyleSheet(QStringLiteral("#subscriptionLinkBox{border:1px solid %1;border-radius:8px;}")
                               .arg(palette.border.name()));
        m_body->addWidget(box);
    }
    auto *row = static_cast<QHBoxLayout *>(m_actions->layout());
    while (row->count() > 0)
        delete row->takeAt(0);
    row->addStretch(1);
    // Buttons by state: an error with m_enabled false gives retry and enable; enabled with a link
    // gives disable, copy and reset. Those marked blockedWhileBusy are disabled during a request,
    // while copying stays possible.
    const auto add = [this, row](const QString &label, CorvanaButtonVariant variant, std::function<void()> tap,
                                 bool blockedWhileBusy) {
        auto *b = new CorvanaButton(label, std::move(tap), variant, CorvanaButtonSize::small, m_actions);
        b->setEnabled(!(blockedWhileBusy && m_busy));
        row->addWidget(b);
    };
    if (error && !m_enabled)
        add(QStringLiteral("重试"), CorvanaButtonVariant::ghost, [this] {
            auto loading = loadState();
            Q_UNUSED(loading);
        }, true);
    if (m_enabled)
        add(QStringLiteral("关闭订阅"), CorvanaButtonVariant::ghost, [this] {
            auto disabling = disable();
            Q_UNUSED(disabling);
        }, true);
    if (m_enabled && m_url && !m_url->isEmpty())
        add(QStringLiteral("复制链接"), CorvanaButtonVariant::secondary, [this] { copyLink(); }, false);
    add(m_enabled ? QStringLiteral("重置链接") : QStringLiteral("开启订阅"), CorvanaButtonVariant::primary, [this] {
        auto enabling = enableOrRenew();
        Q_UNUSED(enabling);
    }, true);
    m_body->addWidget(m_actions);
    ThemeProvider::restyleTree(this);
}

QCoro::Task<> CalendarSubscriptionDialog::loadState()
{
    QPointer<CalendarSubscriptionDialog> self(this);
    m_loading = true;
    rebuild();
    std::optional<CalendarSubscription> answer;
    bool threw = false;
    try {
        auto reading = apiGetCalendarSubscription();
        answer = co_await reading;
    } catch (...) {
        threw = true;
        Logger::error(QStringLiteral("加载日历订阅状态失败"), subscribeTag,
                      describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    // An empty answer counts as failed and also switches m_enabled off, while an exception leaves
    // m_enabled as it was. Both end in the same message.
    if (threw || !answer) {
        if (!threw)
            m_enabled = false;
        m_errorText = QStringLiteral("加载失败，请稍后重试");
    } else {
        m_enabled = answer->enabled;
        m_errorText.reset();
    }
    m_loading = false;
    rebuild();
}

// Serves both first enabling and renewal, as the same API call is made for each. A failure leaves
// m_enabled and m_url as they were and sets just the error text.
QCoro::Task<> CalendarSubscriptionDialog::enableOrRenew()
{
    if (m_busy)
        co_return;
    QPointer<CalendarSubscriptionDialog> self(this);
    m_busy = true;
    rebuild();
    try {
        auto enabling = apiEnableCalendarSubscription();
        const std::optional<CalendarSubscription> answer = co_await enabling;
        if (!self)
            co_return;
        // A link counts only if the answer carries a non-empty url that calendarSubscriptionUrl()
        // can turn into a link; anything else is shown as a failure.
        std::optional<QString> link;
        if (answer && answer->url && !answer->url->isEmpty())
            link = calendarSubscriptionUrl(*answer->url, ApiClient::instance().baseUrl());
        if (!link) {
            m_errorText = QStringLiteral("开启失败，请稍后重试");
        } else {
            m_enabled = true;
            m_url = link;
            m_errorText.reset();
        }
    } catch (...) {
        Logger::error(QStringLiteral("开启日历订阅失败"), subscribeTag, describeException(std::current_exception()));
        if (!self)
            co_return;
        m_errorText = QStringLiteral("开启失败，请稍后重试");
    }
    m_busy = false;
    rebuild();
}

QCoro::Task<> CalendarSubscriptionDialog::disable()
{
    if (m_busy)
        co_return;
    QPointer<CalendarSubscriptionDialog> self(this);
    m_busy = true;
    rebuild();
    try {
        auto disabling = apiDisableCalendarSubscription();
        const bool ok = co_await disabling;
        if (!self)
            co_return;
        if (ok) {
            m_enabled = false;
            // The link goes together with the enabled flag, so enabling again starts without the
            // old one in m_url.
            m_url.reset();
            m_errorText.reset();
        } else {
            m_errorText = QStringLiteral("关闭失败，请稍后重试");
        }
    } catch (...) {
        Logger::error(QStringLiteral("关闭日历订阅失败"), subscribeTag, describeException(std::current_exception()));
        if (!self)
            co_return;
        m_errorText = QStringLiteral("关闭失败，请稍后重试");
    }
    m_busy = false;
    rebuild();
}

void CalendarSubscriptionDialog::copyLink()
{
    if (!m_url)
        return;
    QGuiApplication::clipboard()->setText(*m_url);
    showSuccessToast(this, QStringLiteral("已复制订阅链接"));
}

QCoro::Task<> showCalendarSubscriptionDialog(QWidget *context)
{
    DialogFrame::Options frame;
    frame.title = QStringLiteral("订阅系统日历");
    frame.content = new CalendarSubscriptionDialog;
    frame.width = 480;
    // onClose must be set before the route exists, so it captures a shared slot that is filled
    // once presentDialogFrame() returns. The QPointer inside goes null if the route is deleted,
    // and a finished route is not finished twice.
    auto slot = std::make_shared<QPointer<DialogRoute>>();
    frame.onClose = [slot] {
        if (*slot && !(*slot)->isFinished())
            (*slot)->finish(0);
    };
    DialogRoute *route = presentDialogFrame(context, std::move(frame));
    *slot = route;
    auto answering = route->answer();
    co_await answering;
}

} // namespace corvana

#include "moc_calendar_subscription_dialog.cpp"
