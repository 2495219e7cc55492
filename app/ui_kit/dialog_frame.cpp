#include "app/ui_kit/dialog_frame.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/feedback_strip.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace corvana {

namespace {

QList<QPointer<DialogRoute>> &liveRoutes()
{
    static QList<QPointer<DialogRoute>> routes;
    return routes;
}

QCoro::Task<int> awaitAnswer(QPointer<DialogAnswer> answer)
{
    if (!answer)
        co_return DialogRoute::gone;
    const int code = co_await qCoro(answer.data(), &DialogAnswer::answered);
    co_return code;
}

} // namespace

// ---- DialogRoute

namespace {

// The window a route for `context` goes into; null when it has to stand alone.
QWidget *hostWindowFor(QWidget *context)
{
    QWidget *window = context ? context->window() : nullptr;
    // A route standing alone is sized to its panel: too small to hold another.
    return qobject_cast<DialogRoute *>(window) ? nullptr : window;
}

// The ancestor of `widget` that is a direct child of `window`, or null.
QWidget *childOfWindow(QWidget *widget, const QWidget *window)
{
    while (widget && widget->parentWidget() != window)
        widget = widget->isWindow() ? nullptr : widget->parentWidget();
    return widget;
}

bool takesTyping(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

// The first widget in `content`'s tab order that text can be typed into.
QWidget *firstTypingField(QWidget *content)
{
    if (!content)
        return nullptr;
    for (QWidget *w = content->nextInFocusChain(); w && w != content; w = w->nextInFocusChain()) {
        if (content->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()
            && takesTyping(w))
            return w;
    }
    return nullptr;
}

} // namespace

DialogRoute::DialogRoute(QWidget *context)
    : m_answer(new DialogAnswer)
{
    if (QWidget *window = hostWindowFor(context)) {
        m_inWindow = true;
        // A sub-window keeps Tab among its own children.
        setParent(window, Qt::SubWindow);
        setAttribute(Qt::WA_NoMousePropagation);
        window->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { keepFocusInside(now); });
    } else {
        setParent(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint);
        setWindowModality(Qt::ApplicationModal);
    }
    liveRoutes().append(this);
    fitToWindow();
}

DialogRoute::~DialogRoute()
{
    // ~QWidget clears the focus and so emits focusChanged; the route is no
    // DialogRoute any more by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (!m_finished)
        deliver(gone);
    liveRoutes().removeAll(this);
    liveRoutes().removeAll(nullptr);
}

void DialogRoute::setContent(QWidget *content)
{
    if (m_content && m_content != content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        content->setParent(this);
        // A content that grows or shrinks is placed again (its LayoutRequest).
        content->installEventFilter(this);
        content->show();
    }
    placeContent();
}

void DialogRoute::setContentMargin(int margin)
{
    m_margin = margin;
    placeContent();
}

void DialogRoute::finish(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    deliver(code);
    // Back to where the keyboard was before; hiding would move it to the next
    // widget of the route, which is going too.
    if (m_returnFocus && m_returnFocus->isVisible())
        m_returnFocus->setFocus(Qt::OtherFocusReason);
    else if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    hide();
    deleteLater();
}

void DialogRoute::deliver(int code)
{
    QPointer<DialogAnswer> answer = m_answer;
    m_answer = nullptr;
    if (!answer)
        return;
    QMetaObject::invokeMethod(
        answer.data(),
        [answer, code] {
            if (!answer)
                return;
            Q_EMIT answer->answered(code);
            // One hop later: an awaiting coroutine resumes through a call queued
            // on the answer itself, which deleting the answer now would drop.
            QMetaObject::invokeMethod(answer.data(), [answer] { answer->deleteLater(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QCoro::Task<int> DialogRoute::answer()
{
    return awaitAnswer(m_answer);
}

void DialogRoute::present()
{
    if (QWidget *focus = QApplication::focusWidget(); focus && !isAncestorOf(focus))
        m_returnFocus = focus;
    fitToWindow();
    show();
    raise();
    window()->activateWindow();
    // A field that asked for the keyboard as it was shown keeps it; else the
    // form's first field takes it, so that typing goes into the form at once.
    if (QWidget *asked = focusWidget(); asked && asked != m_content && isAncestorOf(asked) && asked->isVisible()) {
        asked->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget *field = firstTypingField(m_content))
        field->setFocus(Qt::OtherFocusReason);
    else if (m_content)
        m_content->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

DialogRoute *DialogRoute::topmost()
{
    const auto &routes = liveRoutes();
    for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
        if (*it && (*it)->isVisible() && !(*it)->isFinished())
            return it->data();
    }
    return nullptr;
}

void DialogRoute::fitToWindow()
{
    if (m_inWindow) {
        setGeometry(parentWidget()->rect());
        return;
    }
    placeContent();
    // Centred over the route below, or on the screen.
    const QWidget *over = parentWidget();
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = over ? over->geometry() : (screen ? screen->availableGeometry() : QRect());
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void DialogRoute::placeContent()
{
    if (!m_content)
        return;
    QSize area = size();
    if (!m_inWindow) {
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        area = screen ? screen->availableGeometry().size() : QSize(800, 600);
    }
    const QSize avail(qMax(0, area.width() - 2 * m_margin), qMax(0, area.height() - 2 * m_margin));
    QSize hint = m_content->sizeHint();
    const int w = qMin(hint.width(), avail.width());
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height();
    h = qMin(h, avail.height());
    if (!m_inWindow) {
        // Standing alone the route is the panel's own window.
        resize(w, h);
        m_content->setGeometry(0, 0, w, h);
        return;
    }
    if (m_place)
        m_content->setGeometry(m_place(size()));
    else
        m_content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    // The outline and shadow of a stacked dialog lie outside its panel, where
    // the move alone repaints nothing.
    if (isOverAnotherRoute())
        update();
}

void DialogRoute::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_inWindow)
        placeContent();
}

bool DialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (m_inWindow && watched == parentWidget() && event->type() == QEvent::Resize)
        fitToWindow();
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        placeContent();
    return QWidget::eventFilter(watched, event);
}

bool DialogRoute::isStackedAbove(const QWidget *sibling) const
{
    const QObjectList &order = parentWidget()->children();
    return order.indexOf(sibling) < order.indexOf(this);
}

bool DialogRoute::isOverAnotherRoute() const
{
    if (!m_inWindow)
        return false;
    const auto &routes = liveRoutes();
    return std::any_of(routes.cbegin(), routes.cend(), [this](const QPointer<DialogRoute> &route) {
        return route && route != this && route->parentWidget() == parentWidget() && route->isVisible()
            && !route->isFinished() && isStackedAbove(route);
    });
}

QColor DialogRoute::backdrop() const
{
    if (m_backdrop.isValid())
        return m_backdrop;
    // One dim layer: the route below already dims the page, and dimming the
    // dialog below a second time made it look disabled.
    if (isOverAnotherRoute())
        return Qt::transparent;
    return AppPalette::of(this).scrim;
}

void DialogRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_inWindow) {
        p.fillRect(rect(), backdrop());
        // With no dim of its own, a dialog over another one stands out by its
        // outline and shadow instead of melting into the panel below.
        if (m_content && isOverAnotherRoute() && !m_backdrop.isValid()) {
            const AppPalette &palette = AppPalette::of(this);
            const QRectF panel = QRectF(m_content->geometry());
            p.setRenderHint(QPainter::Antialiasing);
            paintSoftShadow(p, panel, 16, withAlpha(QColor(Qt::black), palette.isDark ? 0.45 : 0.18), 16, QPointF(0, 4));
            QPainterPath outline;
            outline.addRoundedRect(panel.adjusted(-1, -1, 1, 1), 17, 17);
            p.fillPath(outline, palette.borderStrong);
        }
        return;
    }
    // An opaque window: without a compositor a translucent one shows black corners.
    const AppPalette &palette = AppPalette::of(this);
    QColor fill = m_backdrop.isValid() ? m_backdrop : palette.surfaceRaised;
    fill.setAlpha(255);
    p.fillRect(rect(), fill);
    p.setPen(palette.border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void DialogRoute::keepFocusInside(QWidget *now)
{
    if (!now || m_finished || !isVisible())
        return;
    if (isAncestorOf(now)) {
        m_lastFocus = now;
        return;
    }
    if (now->window() != window())
        return;
    // What was raised above the route (a list it opened, a toast) may take the
    // keyboard; the page below may not.
    QWidget *top = childOfWindow(now, parentWidget());
    if (top && top != this && !isStackedAbove(top))
        return;
    QWidget *back = m_lastFocus ? m_lastFocus.data() : m_content.data();
    if (back)
        back->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void DialogRoute::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_content && m_content->geometry().contains(event->position().toPoint()))
        return; // taps inside the panel never reach the backdrop
    if (m_dismissOnBackdrop)
        dismiss();
}

void DialogRoute::keyPressEvent(QKeyEvent *event)
{
    // Keys the dialog leaves alone stop here, short of the page below; Enter
    // never closes the route the way a default button would.
    event->accept();
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return;
    if (m_onDismiss) {
        dismiss();
        return;
    }
    // Without a dismissal of its own, Escape does what the close icon does
    // (a form's cancel with its discard question), and nothing while the icon
    // is held off by a save.
    const auto *frame = qobject_cast<DialogFrame *>(m_content.data());
    if (frame && frame->closeButton() && frame->closeButton()->isEnabled() && frame->onClose()) {
        auto close = frame->onClose();
        close();
    }
}

void DialogRoute::closeEvent(QCloseEvent *event)
{
    // The window manager's close on a route that stands alone is a dismissal.
    if (m_finished) {
        event->accept();
        return;
    }
    event->ignore();
    dismiss();
}

void DialogRoute::dismiss()
{
    if (m_onDismiss) {
        auto dismiss = m_onDismiss;
        dismiss();
    }
}

// ---- DialogFrame

int DialogFrame::panelWidthFor(std::optional<int> requested, bool twoColumns)
{
    return qBound(320, requested.value_or(480), twoColumns ? 840 : 560);
}

DialogFrame::DialogFrame(Options options, QWidget *parent)
    : QWidget(parent)
    , m_width(panelWidthFor(options.width, options.twoColumns))
    , m_onClose(std::move(options.onClose))
{
    setAttribute(Qt::WA_StyledBackground, false);
    setMaximumWidth(m_width);
    setAccessibleName(options.title.value_or(QString()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    if (options.titleGlyph) {
        m_titleGlyph = new IconButton(*options.titleGlyph, 20, &AppPalette::accent, this);
        m_titleGlyph->setObjectName(QStringLiteral("titleGlyph"));
        m_titleGlyph->setHitSize(QSize(20, 28));
        header->addWidget(m_titleGlyph, 0, Qt::AlignTop);
    }
    m_title = new StyledLabel(options.title.value_or(QString()), [](const AppPalette &p) {
        return textStyle(16, QFont::DemiBold, p.textPrimary);
    });
    m_title->setMinimumHeight(28);
    m_title->setWordWrap(true);
    if (options.titleTrailing.isEmpty()) {
        header->addWidget(m_title, 1);
    } else {
        header->addWidget(m_title);
        for (QWidget *w : std::as_const(options.titleTrailing))
            header->addWidget(w, 0, Qt::AlignVCenter);
        header->addStretch(1);
    }
    if (m_onClose) {
        m_close = new IconButton(Glyph::close, 20, &AppPalette::textTertiary, this);
        m_close->setAccessibleName(QStringLiteral("关闭"));
        m_close->setOnTap([this] {
            auto close = m_onClose;
            close();
        });
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    // Nothing in the header (a progress panel): no empty band above the content.
    m_headless = !options.title.has_value() && !m_titleGlyph && !m_close && options.titleTrailing.isEmpty();
    if (m_headless) {
        delete header;
        m_title->setParent(this);
        m_title->hide();
    } else {
        column->addLayout(header);
        column->addSpacing(12);
    }

    m_scroll = verticalScrollArea(this);
    m_scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *body = options.content ? options.content : new QWidget;
    body->setAutoFillBackground(false);
    m_scroll->setWidget(body);
    // The scroll area passes no change of the body's size on, so a body that
    // grew once its data arrived kept the frame's first height: its layout
    // requests make the frame ask for its place again.
    body->installEventFilter(this);
    column->addWidget(m_scroll, 1);

    if (!options.actions.isEmpty()) {
        column->addSpacing(20);
        m_actionRow = new QWidget(this);
        auto *row = new QHBoxLayout(m_actionRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        for (QWidget *action : std::as_const(options.actions))
            row->addWidget(action);
        column->addWidget(m_actionRow);
    }
    applyTheme();
}

QLabel *DialogFrame::bodyText(const QString &text, QWidget *parent)
{
    auto *label = new StyledLabel(text, [](const AppPalette &p) {
        return textStyle(15, QFont::Normal, p.textSecondary);
    }, parent);
    label->setLineHeight(1.6);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

bool DialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Invalidating posts this frame a layout request, which its route refits to.
    if (event->type() == QEvent::LayoutRequest && watched == m_scroll->widget() && layout())
        layout()->invalidate();
    return QWidget::eventFilter(watched, event);
}

QSize DialogFrame::sizeHint() const
{
    return {m_width, heightForWidth(m_width)};
}

int DialogFrame::heightForWidth(int width) const
{
    // Computed by hand: the scroll area would report its own small hint, not its content's.
    const QMargins m = layout()->contentsMargins();
    const int inner = width - m.left() - m.right();
    const int closeW = (m_close ? m_close->width() + 8 : 0) + (m_titleGlyph ? m_titleGlyph->width() + 8 : 0);
    int h = m.top() + m.bottom();
    if (!m_headless) {
        h += qMax(m_title->heightForWidth(inner - closeW), qMax(m_title->minimumHeight(), m_close ? m_close->height() : 0));
        h += 12;
    }
    // Wrapped text is measured beside a scroll bar: measured at the full width,
    // a text that just filled its lines made the bar show, the narrower text
    // took a line more and that line stayed hidden.
    if (QWidget *body = m_scroll->widget()) {
        const int bodyH = body->hasHeightForWidth()
            ? body->heightForWidth(inner - m_scroll->verticalScrollBar()->sizeHint().width())
            : body->sizeHint().height();
        // Within the body's own bounds, as a layout places it: a body of a fixed
        // height (a list that scrolls inside) would otherwise get its layout's
        // small hint and show a sliver of itself behind a second scroll bar.
        h += std::clamp(bodyH, body->minimumHeight(), std::max(body->minimumHeight(), body->maximumHeight())) + 2;
    }
    if (m_actionRow)
        h += 20 + m_actionRow->sizeHint().height();
    return h;
}

void DialogFrame::applyTheme()
{
    // The scroll area's viewport would otherwise paint the Qt base colour. The
    // content keeps its own palette: copying this one onto it took the body
    // text's colour (black on the dark card).
    QPalette pal = m_scroll->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    m_scroll->setPalette(pal);
    m_scroll->viewport()->setPalette(pal);
}

bool DialogFrame::event(QEvent *event)
{
    if (isThemeEvent(event))
        applyTheme();
    if (event->type() == QEvent::MouseButtonPress) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void DialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(shape, AppPalette::of(this).surfaceRaised);
}

// ---- Confirmations

DialogFrame *makeConfirmDialogContent(const QString &title, const QString &message, const QString &confirmLabel,
                                      std::function<void()> onConfirm, std::function<void()> onCancel,
                                      bool destructive, QWidget *parent)
{
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), onCancel, CorvanaButtonVariant::ghost,
                                     CorvanaButtonSize::small);
    auto *confirm = new CorvanaButton(confirmLabel, std::move(onConfirm),
                                      destructive ? CorvanaButtonVariant::danger : CorvanaButtonVariant::primary,
                                      CorvanaButtonSize::small);
    DialogFrame::Options options;
    options.title = title;
    options.content = DialogFrame::bodyText(message);
    options.actions = {cancel, confirm};
    options.onClose = std::move(onCancel);
    return new DialogFrame(std::move(options), parent);
}

QCoro::Task<bool> showDiscardChangesDialog(QWidget *context, QString cancelLabel, QString confirmLabel,
                                           QString message, bool destructive, QString title)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto answerNo = [guard] {
        if (guard)
            guard->finish(0);
    };
    auto answerYes = [guard] {
        if (guard)
            guard->finish(1);
    };
    auto *cancel = new TextButton(cancelLabel, answerNo);
    auto *confirm = new TextButton(confirmLabel, answerYes);
    // The danger colour only on the confirm text.
    if (destructive)
        confirm->setColor([](const AppPalette &p) { return p.danger; });
    for (TextButton *button : {cancel, confirm})
        button->setFixedRowHeight(36);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    DialogFrame::Options options;
    options.title = title;
    options.content = DialogFrame::bodyText(message);
    options.actions = {cancel, confirm};
    options.width = 400;
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(answerNo); // a tap outside or Escape answers false
    route->present();
    const int code = co_await route->answer();
    co_return code == 1;
}

QCoro::Task<bool> showConfirmDialog(QWidget *context, QString message, QString title, ConfirmDialogOptions options)
{
    co_return co_await showDiscardChangesDialog(context, options.cancelText, options.confirmText, message,
                                                options.destructive, title);
}

QCoro::Task<bool> confirmActionDialog(QWidget *context, QString title, QString message, QString confirmLabel)
{
    auto asking = confirmActionDialog(context, std::move(title), DialogFrame::bodyText(message), std::move(confirmLabel));
    co_return co_await asking;
}

QCoro::Task<bool> confirmActionDialog(QWidget *context, QString title, QWidget *content, QString confirmLabel)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto answerNo = [guard] {
        if (guard)
            guard->finish(0);
    };
    auto answerYes = [guard] {
        if (guard)
            guard->finish(1);
    };
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), answerNo, CorvanaButtonVariant::secondary,
                                     CorvanaButtonSize::small);
    auto *confirm = new CorvanaButton(confirmLabel, answerYes, CorvanaButtonVariant::danger, CorvanaButtonSize::small);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    DialogFrame::Options options;
    options.title = title;
    options.content = content;
    options.actions = {cancel, confirm};
    options.onClose = answerNo;
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(answerNo);
    route->present();
    auto answering = route->answer();
    const int code = co_await answering;
    co_return code == 1;
}

DialogRoute *presentDialogFrame(QWidget *context, DialogFrame::Options options)
{
    auto *route = new DialogRoute(context);
    route->setContent(new DialogFrame(std::move(options)));
    ThemeProvider::restyleTree(route);
    route->present();
    return route;
}

QCoro::Task<> finishAfterSave(QPointer<DialogRoute> route, QList<QPointer<QWidget>> actions,
                              std::shared_ptr<bool> busy, std::function<QCoro::Task<bool>()> save,
                              std::function<void()> saved)
{
    *busy = true;
    // A disabled button hands the keyboard to the next one in the chain (the
    // form's "问题反馈"), where Return would open feedback instead of retrying:
    // the pressed button lets go of it here and takes it back after a failure.
    QPointer<QWidget> pressed = QApplication::focusWidget();
    if (!pressed || !actions.contains(pressed))
        pressed = nullptr;
    if (pressed)
        pressed->clearFocus();
    for (const QPointer<QWidget> &action : actions)
        if (action)
            action->setEnabled(false);
    bool ok = false;
    std::exception_ptr failure;
    try {
        auto writing = save();
        ok = co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    *busy = false;
    if (failure) {
        // Writes report their own failures; one that raised still keeps the input.
        Logger::error(QStringLiteral("表单保存异常"), QStringLiteral("DialogFrame"), describeException(failure));
        if (route)
            showErrorToast(route, userMessageForError(failure));
    }
    if (!route || route->isFinished())
        co_return;
    if (ok) {
        if (saved)
            saved();
        route->finish(1);
        co_return;
    }
    for (const QPointer<QWidget> &action : actions)
        if (action)
            action->setEnabled(true);
    // Unless the user has moved the keyboard meanwhile. As focus coming back
    // to the window: the button shows the focus ring it showed before.
    if (QWidget *now = QApplication::focusWidget(); pressed && pressed->isVisible() && (!now || !route->isAncestorOf(now)))
        pressed->setFocus(Qt::ActiveWindowFocusReason);
}

QCoro::Task<> confirmDiscardIfDirty(QWidget *form, std::function<void()> closeAction, bool isDirty)
{
    if (!isDirty) {
        if (closeAction)
            closeAction();
        co_return;
    }
    QPointer<QWidget> guard(form);
    const bool discard = co_await showDiscardChangesDialog(form, QStringLiteral("继续编辑"), QStringLiteral("放弃修改"),
                                                           QStringLiteral("关闭后，本次填写的内容不会保存。"), true,
                                                           QStringLiteral("放弃未保存的修改？"));
    // The form may have been closed while the question was open.
    if (discard && guard && closeAction)
        closeAction();
}

} // namespace corvana

#include "moc_dialog_frame.cpp"
