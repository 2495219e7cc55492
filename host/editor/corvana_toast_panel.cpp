/*
 * Shows one small notification at a time in the top right corner of the pointer's screen, with an
 * optional undo button. show and withdrawUndo only queue their work on the application's thread,
 * where s_current names the panel on display and a serial ties a later withdrawal to its own
 * panel. A panel fades in, waits for its timer, a tap or an undo, and then leaves through dismiss,
 * which fades it out and closes it. Closing also deletes it, and a newer panel closes the older
 * one at once.
 */
#include "host/editor/corvana_toast_panel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>

#include <atomic>

namespace corvana::host {

namespace {

const QColor kBackground = QColor::fromRgbF(0.14f, 0.14f, 0.16f, 0.98f);
const QColor kUndoBlue = QColor::fromRgbF(0.2f, 0.55f, 1.0f);

QFont toastFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Mouse events pass through the label, so a click on the text reaches the panel's own
// mouseReleaseEvent.
QLabel *label(QWidget *parent, const QString &text, const QFont &f, const QColor &colour, Qt::Alignment alignment)
{
    auto *l = new QLabel(parent);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setAlignment(alignment);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setText(text);
    return l;
}

// Cut with an ellipsis at the end so that the text fits the label's width.
void elide(QLabel *l)
{
    // Needs the final width, so call it after setGeometry.
    l->setText(QFontMetrics(l->font()).elidedText(l->text(), Qt::ElideRight, l->width()));
}

// Falls back from the pointer's screen to the primary one, then to the first in the list; null
// when there is no screen at all.
QScreen *pointerScreen()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

QString glyph(CorvanaToastPanel::ToastType type)
{
    switch (type) {
    case CorvanaToastPanel::ToastType::error:
        return QStringLiteral("✕");
    case CorvanaToastPanel::ToastType::info:
        return QStringLiteral("i");
    case CorvanaToastPanel::ToastType::success:
        break;
    }
    return QStringLiteral("✓");
}

} // namespace

QPointer<CorvanaToastPanel> CorvanaToastPanel::s_current;

// Shared by the icon's glyph, the bar at the left edge and the disc behind the icon, so the three
// keep one colour.
QColor CorvanaToastPanel::accentColour(ToastType type)
{
    switch (type) {
    case ToastType::error:
        return QColor::fromRgbF(0.95f, 0.35f, 0.35f);
    case ToastType::info:
        return QColor::fromRgbF(0.4f, 0.65f, 1.0f);
    case ToastType::success:
        break;
    }
    return QColor::fromRgbF(0.2f, 0.8f, 0.45f);
}

CorvanaToastPanel *CorvanaToastPanel::current()
{
    return s_current.data();
}

quint64 CorvanaToastPanel::show(const QString &title, const std::optional<QString> &message, ToastType type,
                                std::function<void()> undoAction, std::function<void()> tapHandler)
{
    static std::atomic<quint64> counter{0};
    // Serials start at 1. The number is taken before the panel exists, so the caller can pass it
    // to withdrawUndo straight away.
    const quint64 serial = ++counter;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [serial, title, message, type, undoAction = std::move(undoAction), tapHandler = std::move(tapHandler)]() mutable {
            if (CorvanaToastPanel *old = s_current.data()) {
                // Stopping the timer and the fade keeps the old panel's dismiss and its fade
                // callback from running after it has been replaced.
                old->m_autoDismiss.stop();
                if (old->m_fade)
                    old->m_fade->stop();
                old->setWindowOpacity(0);
                old->QWidget::close(); // deletes it: its actions never run
            }
            // The constructor must learn whether there is an undo before the next line moves the
            // handler away.
            auto *panel = new CorvanaToastPanel(title, message, type, bool(undoAction));
            panel->m_undoHandler = std::move(undoAction);
            panel->m_tapHandler = std::move(tapHandler);
            panel->m_serial = serial;
            s_current = panel;
            // The handlers are in place by now, and the presence of an undo picks the display
            // time.
            panel->appear(panel->m_undoHandler ? undoMs : plainMs);
        },
        Qt::QueuedConnection);
    return serial;
}

// Being queued like show, a withdrawal posted after it from the same thread finds the panel
// already built. The serial check leaves a newer panel's undo alone; an undo already used or
// withdrawn makes this a no-op.
void CorvanaToastPanel::withdrawUndo(quint64 serial)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [serial] {
            CorvanaToastPanel *panel = s_current.data();
            if (!panel || panel->m_serial != serial || !panel->m_undoHandler)
                return;
            panel->m_undoHandler = {};
            if (panel->m_undoButton)
                panel->m_undoButton->hide();
        },
        Qt::QueuedConnection);
}

CorvanaToastPanel::CorvanaToastPanel(const QString &title, const std::optional<QString> &message, ToastType type,
                                     bool hasUndo)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , m_type(type)
{
    setObjectName(QStringLiteral("corvanaToast"));
    // Together with the window flags and the missing focus policy, this keeps typing in whichever
    // window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(panelW, panelH);
    if (QScreen *screen = pointerScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on an area 1920 wide starting at
        // 0 it is 1919, and the panel ends 20 pixels short of 1920.
        move(area.right() + 1 - panelW - 20, area.top() + 16);
    }

    const QColor accent = accentColour(type);
    auto *icon = label(this, glyph(type), toastFont(15, QFont::Bold), accent, Qt::AlignCenter);
    icon->setObjectName(QStringLiteral("toastIcon"));
    icon->setGeometry(16, 18, 36, 36);
    // Text starts at 66, so 208 ends it at 274, just before the undo button at 278; without a
    // button it may run to 344.
    const int textWidth = hasUndo ? 208 : 278;
    const bool hasMessage = message && !message->isEmpty();
    auto *titleLabel = label(this, title, toastFont(14, QFont::DemiBold), Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setObjectName(QStringLiteral("toastTitle"));
    // A lone title at 27 with height 18 is centred on 36, level with the icon; with a message it
    // moves up to make room.
    titleLabel->setGeometry(66, hasMessage ? 16 : 27, textWidth, 18);
    elide(titleLabel);
    if (hasMessage) {
        auto *messageLabel =
            label(this, *message, toastFont(12, QFont::Normal), QColor(255, 255, 255, 179), Qt::AlignLeft | Qt::AlignVCenter);
        messageLabel->setObjectName(QStringLiteral("toastMessage"));
        messageLabel->setGeometry(66, 38, textWidth, 14);
        elide(messageLabel);
    }
    if (hasUndo) {
        m_undoButton = new QPushButton(QStringLiteral("撤销"), this);
        m_undoButton->setObjectName(QStringLiteral("toastUndo"));
        m_undoButton->setFocusPolicy(Qt::NoFocus);
        m_undoButton->setFlat(true);
        m_undoButton->setFont(toastFont(13, QFont::Medium));
        m_undoButton->setGeometry(278, 20, 70, 32);
        m_undoButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #338cff; border: none;"
                                                   " border-radius: 8px; }"));
        connect(m_undoButton, &QPushButton::clicked, this, &CorvanaToastPanel::undoClicked);
    }
    m_autoDismiss.setSingleShot(true);
    connect(&m_autoDismiss, &QTimer::timeout, this, &CorvanaToastPanel::dismiss);
}

void CorvanaToastPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The clip rounds the accent bar along with the background; the translucent window attribute
    // lets the corners show through.
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.setClipPath(shape);
    painter.fillRect(rect(), kBackground);
    // The feedback view has no icon, so the bar and the disc are left out.
    if (m_feedback)
        return;
    const QColor accent = accentColour(m_type);
    painter.fillRect(QRect(0, 0, 4, panelH), accent);
    QColor disc = accent;
    disc.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    // Same rectangle as the icon label in the constructor; move both together.
    painter.drawEllipse(QRectF(16, 18, 36, 36));
}

// Starts from the present opacity, so a dismissal halfway through the fade-in does not jump. A
// fade that is stopped early never emits finished, so its done callback does not run.
void CorvanaToastPanel::fadeTo(qreal opacity, int ms, std::function<void()> done)
{
    if (m_fade)
        m_fade->stop();
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(ms);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(opacity);
    QPointer<CorvanaToastPanel> self(this);
    connect(fade, &QPropertyAnimation::finished, this, [self, done = std::move(done)] {
        if (self && done)
            done();
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void CorvanaToastPanel::appear(int delayMs)
{
    // Set before showing, or the panel would flash at full opacity ahead of the fade.
    setWindowOpacity(0);
    QWidget::show();
    raise();
    fadeTo(1.0, 250, {});
    m_autoDismiss.start(delayMs);
}

void CorvanaToastPanel::dismiss()
{
    m_autoDismiss.stop();
    m_fadingOut = true;
    QPointer<CorvanaToastPanel> self(this);
    fadeTo(0.0, 300, [self] {
        if (!self)
            return;
        // Cleared only while it still names this panel, so a successor is not forgotten.
        if (s_current == self)
            s_current = nullptr;
        self->QWidget::close();
    });
}

void CorvanaToastPanel::undoClicked()
{
    // A withdrawn undo has nothing left to undo: no "已撤销".
    auto undo = std::exchange(m_undoHandler, {});
    if (!undo)
        return;
    m_autoDismiss.stop();
    undo();
    // A tap on the feedback then only dismisses the panel.
    m_tapHandler = {};
    showUndoFeedback();
}

void CorvanaToastPanel::showUndoFeedback()
{
    // Collected before the new label is created, which would otherwise be deleted too. Deletion is
    // deferred because the undo button is still emitting the click that led here.
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        child->deleteLater();
    m_feedback = true;
    auto *done = label(this, QStringLiteral("已撤销"), toastFont(13, QFont::Medium), QColor(255, 255, 255, 191), Qt::AlignCenter);
    done->setObjectName(QStringLiteral("toastFeedback"));
    done->setGeometry(0, 28, panelW, 16);
    // A child added to a visible parent stays hidden until shown explicitly.
    done->show();
    update();
    QPointer<CorvanaToastPanel> self(this);
    QTimer::singleShot(feedbackMs, this, [self] {
        if (self)
            self->dismiss();
    });
}

// A withdrawn undo button is hidden, so its area counts as background again. The tap handler is
// taken out before it runs, so it runs at most once.
void CorvanaToastPanel::bgTapped(const QPoint &position)
{
    if (m_undoButton && m_undoButton->isVisible() && m_undoButton->geometry().contains(position))
        return;
    if (auto tap = std::exchange(m_tapHandler, {}))
        tap();
    dismiss();
}

void CorvanaToastPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the panel and released outside is not a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        bgTapped(event->position().toPoint());
}

} // namespace corvana::host

#include "moc_corvana_toast_panel.cpp"
