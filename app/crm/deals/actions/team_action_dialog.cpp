/*
 * Fills a panel with a team summary, a row per member and the recent events, and formats the texts
 * for them. A stacked layout holds a loading, an error and a list view, and render picks one from
 * the load flags and the fetched data. show frames the panel, presents it, starts load without
 * awaiting it and then waits for the route to finish. load renders once before its reads and once
 * after them, and a generation counter lets the newest load win when calls overlap.
 */
#include "app/crm/deals/actions/team_action_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace corvana {

namespace {

// Turns null by itself when the dialog is destroyed, so current() never hands out a dangling
// pointer.
QPointer<TeamActionDialog> g_currentTeamDialog;

// Takes a palette member instead of a colour, so the style function looks the colour up in
// whichever palette the label passes in.
StyledLabel *teamText(const QString &text, QColor AppPalette::*role, int size = 12, int weight = 400)
{
    return new StyledLabel(text, [role, size, weight](const AppPalette &p) { return textStyle(size, weight, p.*role); });
}

// An unknown type gets the accent colour, just as eventBadgeText gives it the "创建" text; a new
// event type needs a case in both.
QColor AppPalette::*eventRole(const QString &eventType)
{
    if (eventType == QLatin1String("completed"))
        return &AppPalette::success;
    if (eventType == QLatin1String("skipped"))
        return &AppPalette::warning;
    return &AppPalette::accent;
}

// A tinted chip: the text in its colour on that colour at 12 %.
class TeamEventBadge : public QWidget
{
public:
    TeamEventBadge(QString text, QColor AppPalette::*role) : m_text(std::move(text)), m_role(role)
    {
        setAccessibleName(m_text);
        // Measured with the same font that paintEvent uses. The extra 12 leaves 6 pixels on each
        // side of the centred text, so a text 22 wide gives a chip 34 wide. The size is set once
        // because the text does not change later.
        setFixedSize(QFontMetrics(textStyle(11, 600, {}).font).horizontalAdvance(m_text) + 12, 18);
    }
    [[nodiscard]] QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Looked up at each paint, so a repaint after a palette change shows the new colour.
        const QColor tone = AppPalette::of(this).*m_role;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(shape, withAlpha(tone, 0.12));
        p.setFont(textStyle(11, 600, {}).font);
        p.setPen(tone);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor AppPalette::*m_role;
};

} // namespace

QString TeamActionDialog::summaryText(const TeamActionOverview &o)
{
    QString text = QStringLiteral("%1 名成员 · 未完成 %2 · 已完成 %3").arg(o.memberCount).arg(o.openTotal).arg(o.doneTotal);
    if (o.overdueTotal >= 1)
        text += QStringLiteral(" · 逾期 %1").arg(o.overdueTotal);
    return text;
}

QString TeamActionDialog::memberNameText(const TeamMemberActions &m)
{
    if (m.role == QLatin1String("member"))
        return m.userName;
    if (m.role == QLatin1String("owner"))
        return m.userName + QStringLiteral("（拥有者）");
    // Any role other than "member" and "owner" ends here, an unknown one included.
    return m.userName + QStringLiteral("（管理员）");
}

QString TeamActionDialog::completionText(const std::optional<double> &rate)
{
    // A missing rate reads as a dash, which keeps it apart from a real 0%.
    if (!rate)
        return QStringLiteral("—");
    // The rate is a fraction, rounded half away from zero: 0.125 becomes 12.5 and then "13%".
    // Values above 1 are not capped, so 1.2 reads "120%".
    return QString::number(qint64(std::llround(*rate * 100))) + QLatin1Char('%');
}

QString TeamActionDialog::eventBadgeText(const QString &eventType)
{
    if (eventType == QLatin1String("completed"))
        return QStringLiteral("完成");
    if (eventType == QLatin1String("skipped"))
        return QStringLiteral("跳过");
    return QStringLiteral("创建");
}

QString TeamActionDialog::eventLineText(const TeamActivityEvent &e)
{
    QString text = e.memberName + QStringLiteral(" · ") + e.actionTitle;
    if (e.clientName)
        text += QStringLiteral("（") + *e.clientName + QStringLiteral("）");
    return text;
}

QString TeamActionDialog::eventTimeText(const std::optional<DateTime> &at)
{
    if (!at)
        return {};
    return at->toLocal().toQDateTime().toString(QStringLiteral("MM-dd HH:mm"));
}

TeamActionDialog::TeamActionDialog(QWidget *parent) : QWidget(parent)
{
    // The design's box is 520 wide; the dialog frame's widest panel leaves 512.
    setFixedHeight(380);
    m_stack = new QStackedLayout(this);
    m_loadingView = centredBusyView(this);
    m_errorView = new QWidget;
    auto *column = new QVBoxLayout(m_errorView);
    column->addStretch(1);
    column->addWidget(teamText(QStringLiteral("团队数据加载失败"), &AppPalette::textSecondary, 14), 0, Qt::AlignHCenter);
    // The task handle can be dropped because a QCoro task starts at once and runs on without it;
    // load itself copes with the dialog going away meanwhile.
    column->addWidget(new CorvanaButton(QStringLiteral("重试"), [this] {
        auto running = load();
        Q_UNUSED(running);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small), 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_stack->addWidget(m_loadingView);
    m_stack->addWidget(m_errorView);
}

TeamActionDialog *TeamActionDialog::current()
{
    return g_currentTeamDialog.data();
}

QWidget *TeamActionDialog::currentView() const
{
    return m_stack->currentWidget();
}

void TeamActionDialog::render()
{
    if (m_loading) {
        m_stack->setCurrentWidget(m_loadingView);
        return;
    }
    // The error is tested first, as a failed reload keeps the overview of an earlier load; without
    // it the old list would come back as if the reload had worked.
    if (m_error || !m_overview) {
        m_stack->setCurrentWidget(m_errorView);
        return;
    }
    // The list is rebuilt on each successful render. The old one stays a page of the stack until
    // the event loop deletes it, hidden once the new one becomes current.
    if (m_listView)
        m_listView->deleteLater();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("teamList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(10);
    rows->addWidget(teamText(summaryText(*m_overview), &AppPalette::textSecondary));
    for (const TeamMemberActions &m : m_overview->members) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *name = teamText(memberNameText(m), &AppPalette::textPrimary, 12, 600);
        name->setMaxLines(1);
        row->addWidget(name, 1);
        row->addWidget(teamText(QStringLiteral("未完成 %1").arg(m.openCount), &AppPalette::textSecondary));
        row->addWidget(teamText(QStringLiteral("完成 %1").arg(m.doneCount), &AppPalette::success));
        row->addWidget(teamText(QStringLiteral("逾期 %1").arg(m.overdueCount),
                                m.overdueCount >= 1 ? &AppPalette::danger : &AppPalette::textTertiary));
        row->addWidget(teamText(completionText(m.completionRate), &AppPalette::accent, 12, 600));
        rows->addLayout(row);
    }
    rows->addSpacing(6);
    rows->addWidget(teamText(QStringLiteral("近期动态"), &AppPalette::textTertiary, 11, 600));
    if (m_activity.empty())
        rows->addWidget(teamText(QStringLiteral("暂无团队行动动态"), &AppPalette::textTertiary));
    for (const TeamActivityEvent &e : m_activity) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new TeamEventBadge(eventBadgeText(e.eventType), eventRole(e.eventType)));
        auto *line = teamText(eventLineText(e), &AppPalette::textSecondary);
        line->setMaxLines(1);
        row->addWidget(line, 1);
        row->addWidget(teamText(eventTimeText(e.occurredAt), &AppPalette::textTertiary));
        rows->addLayout(row);
    }
    rows->addStretch(1);
    scroll->setWidget(body);
    m_listView = scroll;
    m_stack->addWidget(scroll);
    m_stack->setCurrentWidget(scroll);
}

QCoro::Task<> TeamActionDialog::show(QWidget *context)
{
    auto *route = new DialogRoute(context);
    auto *dialog = new TeamActionDialog;
    dialog->m_route = route;
    g_currentTeamDialog = dialog;
    QPointer<DialogRoute> guard(route);
    // Shared by the close icon, the button and a dismissal, so it must stand being called after
    // the route has finished or is gone.
    auto close = [guard] {
        if (guard && !guard->isFinished())
            guard->finish(0);
    };
    DialogFrame::Options frame;
    frame.title = QStringLiteral("团队行动");
    frame.content = dialog;
    frame.width = 560;
    frame.onClose = close;
    frame.actions = {new CorvanaButton(QStringLiteral("关闭"), close, CorvanaButtonVariant::secondary)};
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss(close);
    route->present();
    // Not awaited here, so that the coroutine gets on to waiting for the answer; the dialog can be
    // closed while the reads are still running.
    auto loading = dialog->load();
    Q_UNUSED(loading);
    co_await route->answer();
}

QCoro::Task<> TeamActionDialog::load()
{
    // The dialog may be destroyed while the reads are awaited, and this pointer is how the resumed
    // coroutine finds out.
    QPointer<TeamActionDialog> self(this);
    // Marks this call as the newest. If a first load has 1 and a retry raises the member to 2, the
    // first one sees 1 != 2 on resuming and drops its data.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    render();
    std::optional<TeamActionOverview> overview;
    std::optional<std::vector<TeamActivityEvent>> activity;
    try {
        // Both in flight before either is awaited.
        auto overviewCall = apiGetTeamOverview();
        auto activityCall = apiGetTeamActivity();
        overview = co_await overviewCall;
        activity = co_await activityCall;
    } catch (...) {
        Logger::error(QStringLiteral("团队行动数据加载失败"), QStringLiteral("TeamActionDialog"),
                      describeException(std::current_exception()));
        // An exception from the activity read can come after the overview has arrived. Clearing
        // the overview sends that case to the error view too, since the code below looks at the
        // overview alone.
        overview.reset();
    }
    // self is tested first, because reading m_generation needs a living dialog. A superseded load
    // must leave m_loading alone as well: it now belongs to the newer call.
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    if (!overview) {
        m_error = QStringLiteral("团队数据加载失败");
    } else {
        m_overview = std::move(overview);
        // Activity that is missing without an exception is not an error; the list then shows its
        // "no activity" line.
        m_activity = activity ? std::move(*activity) : std::vector<TeamActivityEvent>();
    }
    render();
}

} // namespace corvana

#include "moc_team_action_dialog.cpp"
