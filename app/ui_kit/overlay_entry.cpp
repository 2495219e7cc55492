#include "app/ui_kit/overlay_entry.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

namespace corvana {

namespace {

const QString kHolderName = QStringLiteral("noticeTopSource");

class NoticeTopHolder : public QObject
{
public:
    NoticeTopHolder(NoticeTopSource source, QObject *owner)
        : QObject(owner)
        , m_source(std::move(source))
    {
        setObjectName(kHolderName);
    }
    [[nodiscard]] int top() const { return m_source ? m_source() : 0; }

private:
    NoticeTopSource m_source;
};

// One button of a notice, as a sibling stacked over it: the notice itself
// lets the mouse through, so the zone takes the button's clicks and hands
// them on in the receiver's coordinates: to the notice's child widget at that
// place (a real button), else to the notice, which paints its buttons itself.
class NoticeHitZone : public QWidget
{
public:
    NoticeHitZone(QWidget *entry, QWidget *window)
        : QWidget(window)
        , m_entry(entry)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { forward(event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { forward(event); }

private:
    void forward(QMouseEvent *event)
    {
        event->accept();
        if (!m_entry)
            return;
        // Siblings in one window: the offset of their positions maps between them.
        const QPointF inEntry = event->position() + QPointF(pos() - m_entry->pos());
        // The press picks the receiver; its release and double click follow it
        // there, as Qt's own grab would, also when the pointer left the child.
        if (event->type() == QEvent::MouseButtonPress || !m_receiver) {
            QWidget *child = m_entry->childAt(inEntry.toPoint());
            m_receiver = child ? child : m_entry.data();
        }
        QWidget *receiver = m_receiver;
        const QPointF local = receiver == m_entry ? inEntry : receiver->mapFrom(m_entry, inEntry);
        QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                         event->buttons(), event->modifiers(), event->pointingDevice());
        QCoreApplication::sendEvent(receiver, &copy);
    }

    QPointer<QWidget> m_entry;
    QPointer<QWidget> m_receiver;
};

} // namespace

void setNoticeTopSource(QWidget *owner, NoticeTopSource source)
{
    if (!owner)
        return;
    delete owner->findChild<QObject *>(kHolderName, Qt::FindDirectChildrenOnly);
    new NoticeTopHolder(std::move(source), owner);
}

int noticeTopOf(QWidget *window)
{
    // Named, not cast: the holder has no meta-object of its own.
    const auto *holder = window ? dynamic_cast<NoticeTopHolder *>(window->findChild<QObject *>(kHolderName)) : nullptr;
    return holder ? qMax(0, holder->top()) : 0;
}

OverlayEntry::OverlayEntry(QWidget *context)
    : QWidget(overlayFor(context))
{
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

OverlayEntry::~OverlayEntry()
{
    // Later: the entry may go from inside a zone's own click. Hidden now, so
    // that until then no click lands on a notice that is gone.
    for (const QPointer<QWidget> &zone : std::as_const(m_hitZones)) {
        if (zone) {
            zone->hide();
            zone->deleteLater();
        }
    }
}

void OverlayEntry::setClickAreas(std::function<QList<QRect>()> areas)
{
    m_clickAreas = std::move(areas);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    installEventFilter(this);
    syncClickAreas();
}

void OverlayEntry::syncClickAreas()
{
    if (!m_clickAreas || !parentWidget())
        return;
    QList<QRect> areas;
    // Not isVisible(): at its Show and Hide events the entry's flag is already set.
    if (!isHidden()) {
        for (const QRect &area : m_clickAreas())
            if (!area.isEmpty())
                areas.append(area);
    }
    // Made once and never raised: the entry above them lets the mouse through,
    // and whatever opens later (a dialog) belongs above them.
    while (m_hitZones.size() < areas.size())
        m_hitZones.append(new NoticeHitZone(this, parentWidget()));
    for (qsizetype i = 0; i < m_hitZones.size(); ++i) {
        QWidget *zone = m_hitZones.at(i);
        if (!zone)
            continue;
        if (i >= areas.size()) {
            zone->hide();
            continue;
        }
        zone->setGeometry(areas.at(i).translated(pos()));
        zone->show();
    }
}

QWidget *OverlayEntry::overlayFor(QWidget *context)
{
    return context ? context->window() : nullptr;
}

void OverlayEntry::insert()
{
    m_noticeTop = noticeTopOf(parentWidget());
    relayout();
    show();
    raise();
}

bool OverlayEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        m_noticeTop = noticeTopOf(parentWidget());
        relayout();
    }
    if (watched == this) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            syncClickAreas();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_overlay_entry.cpp"
