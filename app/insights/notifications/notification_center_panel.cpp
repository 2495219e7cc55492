/*
 * Shows the notification service's list in a floating panel and passes the user's actions back to
 * it. The service holds the state: buttons, taps and swipes change it there, its changed signal
 * reloads the model, and the model's reset makes the panel refresh what is visible. Nothing here
 * edits rows directly. Marking all as read is also sent to the server, without waiting for an
 * answer. Callbacks and dialogs may outlive the panel, so those paths work on copies or a guarded
 * pointer.
 */
#include "app/insights/notifications/notification_center_panel.h"

#include "app/insights/notifications/notification_api.h"
#include "app/insights/notifications/notification_service.h"
#include "app/insights/notifications/notification_tile.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Sets the height of the header widget and the position of the line painted below it.
constexpr int kPanelHeaderHeight = 52;

// The unread count in white on the danger colour.
class CountPill : public StyledLabel
{
public:
    explicit CountPill(QWidget *parent)
        : StyledLabel(QString(), [](const AppPalette &) { return textStyle(11, 600, Qt::white); }, parent)
    {
        setObjectName(QStringLiteral("notificationUnreadPill"));
        setAlignment(Qt::AlignCenter);
        // Keeps a single digit from shrinking the pill to a narrow sliver; longer numbers widen it
        // through the side margins.
        setMinimumWidth(20);
        setFixedHeight(18);
        setContentsMargins(6, 0, 6, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppPalette::of(this).danger);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The base class opens its own painter on this widget to draw the number, and two painters
        // cannot be active on one device, so this one ends first.
        painter.end();
        StyledLabel::paintEvent(event);
    }
};

// Runs `action` only on "清除" and only while the panel is still there.
QCoro::Task<> confirmAndRun(QPointer<QWidget> panel, QString title, QString message, ConfirmDialogOptions options,
                            std::function<void()> action)
{
    // The parameters are values held in the coroutine frame, so they last while the dialog is
    // open, although the caller has long returned. The guarded pointer turns null if the panel is
    // deleted meanwhile, and the action is then dropped.
    auto dialog = showConfirmDialog(panel, std::move(message), std::move(title), options);
    const bool confirmed = co_await dialog;
    if (confirmed && panel)
        action();
}

} // namespace

NotificationListModel::NotificationListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Connected before the first load; from then on each change signal replaces the rows.
    connect(&NotificationService::instance(), &NotificationService::changed, this, &NotificationListModel::reload);
    reload();
}

int NotificationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NotificationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const AppNotification &n = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return n.title;
    case idRole:
        return n.id;
    case subtitleRole:
        return n.subtitle.value_or(QString());
    case timeRole:
        return formatNotificationTime(n.createdAt);
    case unreadRole:
        return !n.isRead();
    case mergedCountRole:
        // The stored count matters only together with the merged flag; an unmerged notice reports
        // 1 whatever its count says.
        return n.isMerged ? n.mergedCount : 1;
    case NotificationTile::notificationRole:
        return QVariant::fromValue(n);
    default:
        return {};
    }
}

// Replaces the whole list inside a model reset, so views drop their old indexes. References from
// notificationAt() do not survive it, and modelReset reaches the panel only once the new rows are
// in place.
void NotificationListModel::reload()
{
    beginResetModel();
    m_items = NotificationService::instance().items();
    endResetModel();
}

NotificationCenterPanel::NotificationCenterPanel(std::function<void()> onClose,
                                                 std::function<void(const AppNotification &)> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
    , m_onTap(std::move(onTap))
    , m_model(new NotificationListModel(this))
    , m_list(new QListView(this))
{
    setObjectName(QStringLiteral("notificationCentrePanel"));
    setFixedSize(panelWidth, panelHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(kPanelHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 10, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(new StyledLabel(QStringLiteral("通知"),
                                         [](const AppPalette &p) { return textStyle(16, 600, p.textPrimary); }, header));
    m_pill = new CountPill(header);
    headerRow->addWidget(m_pill);
    headerRow->addStretch(1);
    m_markAll = new CorvanaButton(QStringLiteral("全部已读"), [] {
        // The local list changes first, so the panel updates at once and stays that way if the
        // request fails.
        NotificationService::instance().markAllRead();
        auto telling = NotificationApi::markAllRead(); // not awaited; it only logs
        (void)telling;
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, header);
    headerRow->addWidget(m_markAll);
    auto *close = new IconButton(Glyph::close, 16, &AppPalette::textSecondary, header);
    close->setObjectName(QStringLiteral("notificationCentreClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setOnTap([this] {
        if (m_onClose)
            m_onClose();
    });
    m_close = close;
    headerRow->addWidget(close);
    column->addWidget(header);

    // The order of the pages matters: refresh() selects the list as index 0 and the empty state as
    // index 1.
    m_stack = new QStackedLayout;
    column->addSpacing(8);
    column->addLayout(m_stack, 1);
    column->addSpacing(8);
    m_list->setObjectName(QStringLiteral("notificationList"));
    m_list->setModel(m_model);
    // The delegate reports both gestures here: a tap goes through tap(), while a dismissal only
    // removes the notice from the service and leaves the panel open.
    m_tile = new NotificationTile(
        m_list, [this](const AppNotification &n) { tap(n); },
        [](const AppNotification &n) { NotificationService::instance().dismiss(n.id); });
    m_list->setItemDelegate(m_tile);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setSpacing(0);
    // The panel paints the surface; the list stays see-through in both palettes.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_list);
    auto *empty = new EmptyState(glyphIcon(Glyph::bell), QStringLiteral("暂无通知"), {}, {}, {}, this);
    empty->setObjectName(QStringLiteral("notificationEmptyState"));
    m_stack->addWidget(empty);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("notificationCentreFooter"));
    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(8, 6, 8, 8);
    // The action passed on captures nothing from the panel, so it can be stored safely while the
    // question is open. The same holds for clearing everything.
    m_clearRead = new CorvanaButton(QStringLiteral("清除已读"), [this] {
        confirmThen(QStringLiteral("清除已读通知"), QStringLiteral("已读通知清除后不可恢复，确定要清除吗？"),
                    [] { NotificationService::instance().clearRead(); });
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_footer);
    m_clearAll = new CorvanaButton(QStringLiteral("清除全部"), [this] {
        confirmThen(QStringLiteral("清除全部通知"), QStringLiteral("全部通知清除后不可恢复，确定要清除吗？"),
                    [] { NotificationService::instance().clearAll(); });
    }, CorvanaButtonVariant::ghost, CorvanaButtonSize::small, m_footer);
    footerRow->addWidget(m_clearRead);
    footerRow->addStretch(1);
    footerRow->addWidget(m_clearAll);
    column->addWidget(m_footer);

    // The model filled itself in its constructor, before this connection existed, so the first
    // refresh is called by hand. It touches the stack, pill, buttons and footer, which must all
    // have been created by then.
    connect(m_model, &QAbstractItemModel::modelReset, this, &NotificationCenterPanel::refresh);
    refresh();
}

// Two independent conditions: with three notices that are all read, the list and footer show while
// the pill and the mark-all button are hidden. With no notices, the empty state shows and the
// footer goes too.
void NotificationCenterPanel::refresh()
{
    const bool hasItems = m_model->rowCount() > 0;
    m_stack->setCurrentIndex(hasItems ? 0 : 1);
    m_footer->setVisible(hasItems);
    const auto unread = NotificationService::instance().unreadNotifications().size();
    m_pill->setPlainText(QString::number(unread));
    m_pill->setVisible(unread > 0);
    m_markAll->setVisible(unread > 0);
}

void NotificationCenterPanel::tapRow(int row)
{
    // notificationAt() does not check its row, so an index of -1 or one left over from a longer
    // list stops here.
    if (row < 0 || row >= m_model->rowCount())
        return;
    tap(m_model->notificationAt(row));
}

void NotificationCenterPanel::tap(const AppNotification &notification)
{
    // A copy: the read mark reloads the model under us, the close may delete us.
    const AppNotification n = notification;
    // The callbacks are copied as well, since the members die with the panel. The mark comes first
    // and the close last, so the tap action runs while the panel has not yet been told to close.
    // It receives the notice as it was before the mark, with its old read state.
    const auto onTap = m_onTap;
    const auto onClose = m_onClose;
    NotificationService::instance().markRead(n.id);
    if (onTap)
        onTap(n);
    if (onClose)
        onClose();
}

void NotificationCenterPanel::confirmThen(QString title, QString message, std::function<void()> action)
{
    ConfirmDialogOptions options;
    options.confirmText = QStringLiteral("清除");
    options.destructive = true;
    // The task is dropped on purpose: the coroutine keeps running on its own and finishes when the
    // dialog is answered.
    auto asking = confirmAndRun(this, std::move(title), std::move(message), options, std::move(action));
    (void)asking;
}

void NotificationCenterPanel::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.surface);
    // The half-pixel inset centres the 1 px border on whole pixels, which keeps its straight edges
    // sharp. The line below lies at 51.5 for the same reason and fills the last pixel row of the
    // 52 px header.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.drawLine(QPointF(0, kPanelHeaderHeight - 0.5), QPointF(width(), kPanelHeaderHeight - 0.5));
}

void NotificationCenterPanel::mousePressEvent(QMouseEvent *event)
{
    // Keeps the press away from the closing layer behind the panel.
    event->accept();
}

} // namespace corvana

#include "moc_notification_center_panel.cpp"
