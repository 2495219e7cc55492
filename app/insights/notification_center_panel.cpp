#include "app/insights/notification_center_panel.h"

#include "app/insights/notification_service.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/relative_time.h"
#include "app/ui_kit/text_styles.h"

#include <QFontMetrics>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kHeaderHeight = 48;
constexpr int kRowHeight = 64;

// Title over subtitle, the time on the right, a dot while unread.
class NotificationRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const AppPalette &p = AppPalette::of(option.widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = QRectF(option.rect).adjusted(8, 2, -8, -2);
        if (option.state & QStyle::State_MouseOver) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(p.surfaceHover);
            painter->drawRoundedRect(row, 8, 8);
        }
        const bool unread = index.data(NotificationListModel::unreadRole).toBool();
        if (unread) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(p.accent);
            painter->drawEllipse(QPointF(row.left() + 10, row.top() + 19), 3.5, 3.5);
        }
        const QString time = index.data(NotificationListModel::timeRole).toString();
        const TextStyle timeStyle = textStyle(11, 400, p.textTertiary);
        const QFontMetrics timeMetrics(timeStyle.font);
        const int timeWidth = timeMetrics.horizontalAdvance(time);
        painter->setFont(timeStyle.font);
        painter->setPen(timeStyle.color);
        painter->drawText(QRectF(row.right() - 10 - timeWidth, row.top() + 8, timeWidth, 22),
                          Qt::AlignRight | Qt::AlignVCenter, time);

        qreal left = row.left() + 22;
        qreal titleRight = row.right() - 18 - timeWidth;
        const int merged = index.data(NotificationListModel::mergedCountRole).toInt();
        if (merged > 1) {
            const QString count = QString::number(merged);
            const TextStyle pill = textStyle(10, 600, p.accent);
            const qreal pillWidth = std::max<qreal>(18, QFontMetrics(pill.font).horizontalAdvance(count) + 10);
            const QRectF pillRect(titleRight - pillWidth, row.top() + 11, pillWidth, 16);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(p.accent, 0.14));
            painter->drawRoundedRect(pillRect, 8, 8);
            painter->setFont(pill.font);
            painter->setPen(pill.color);
            painter->drawText(pillRect, Qt::AlignCenter, count);
            titleRight = pillRect.left() - 6;
        }
        const TextStyle title = textStyle(14, unread ? 600 : 500, unread ? p.textPrimary : p.textSecondary);
        painter->setFont(title.font);
        painter->setPen(title.color);
        painter->drawText(QRectF(left, row.top() + 8, titleRight - left, 22), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(title.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                              int(titleRight - left)));
        const QString subtitle = index.data(NotificationListModel::subtitleRole).toString();
        if (!subtitle.isEmpty()) {
            const TextStyle sub = textStyle(12, 400, p.textSecondary);
            painter->setFont(sub.font);
            painter->setPen(sub.color);
            const qreal width = row.right() - 10 - left;
            painter->drawText(QRectF(left, row.top() + 32, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(sub.font).elidedText(subtitle, Qt::ElideRight, int(width)));
        }
        painter->restore();
    }
};

} // namespace

NotificationListModel::NotificationListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    connect(&NotificationService::instance(), &NotificationService::changed, this, &NotificationListModel::reload);
    reload();
}

int NotificationListModel::rowCount(const QModelIndex &parent) const
{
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
        return n.isMerged() ? n.mergedCount() : 1;
    default:
        return {};
    }
}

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
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, kHeaderHeight, 0, 8);
    m_stack = new QStackedLayout;
    column->addLayout(m_stack);

    m_list->setObjectName(QStringLiteral("notificationList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new NotificationRowDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The panel paints the surface; the list stays see-through in both palettes.
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { tapRow(index.row()); });
    m_stack->addWidget(m_list);
    m_stack->addWidget(new EmptyState(glyphIcon(Glyph::bell), QStringLiteral("暂无通知"), {}, {}, {}, this));

    connect(m_model, &QAbstractItemModel::modelReset, this, &NotificationCenterPanel::updateEmpty);
    updateEmpty();
}

void NotificationCenterPanel::updateEmpty()
{
    m_stack->setCurrentIndex(m_model->rowCount() > 0 ? 0 : 1);
}

QRect NotificationCenterPanel::closeButtonRect() const
{
    return {width() - 40, 12, 24, 24};
}

void NotificationCenterPanel::tapRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy: the tap marks it read, which reloads the model under us.
    const AppNotification notification = m_model->notificationAt(row);
    if (m_onTap)
        m_onTap(notification);
}

void NotificationCenterPanel::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(p.border, 1));
    painter.setBrush(p.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const TextStyle title = textStyle(14, 600, p.textPrimary);
    painter.setFont(title.font);
    painter.setPen(title.color);
    painter.drawText(QRectF(16, 12, width() - 64, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("通知中心"));
    paintGlyph(painter, Glyph::close, QRectF(closeButtonRect()).adjusted(5, 5, -5, -5), p.textSecondary);
    painter.setPen(QPen(p.border, 1));
    painter.drawLine(QPointF(0, kHeaderHeight - 0.5), QPointF(width(), kHeaderHeight - 0.5));
}

void NotificationCenterPanel::mousePressEvent(QMouseEvent *event)
{
    // Keeps the press away from the closing layer behind the panel.
    event->accept();
}

void NotificationCenterPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && closeButtonRect().contains(event->position().toPoint()) && m_onClose)
        m_onClose();
}

} // namespace corvana
