#include "app/ui_kit/overlay_entry.h"

#include <QEvent>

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
    return QWidget::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_overlay_entry.cpp"
