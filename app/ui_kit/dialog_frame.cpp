#include "app/ui_kit/dialog_frame.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/theme_provider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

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

DialogRoute::DialogRoute(QWidget *context)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_answer(new DialogAnswer)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    liveRoutes().append(this);
    fitToWindow();
}

DialogRoute::~DialogRoute()
{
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
            answer->deleteLater();
        },
        Qt::QueuedConnection);
}

QCoro::Task<int> DialogRoute::answer()
{
    return awaitAnswer(m_answer);
}

void DialogRoute::present()
{
    fitToWindow();
    show();
    raise();
    activateWindow();
    if (m_content)
        m_content->setFocus(Qt::PopupFocusReason);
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
    if (QWidget *window = parentWidget()) {
        setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
}

void DialogRoute::placeContent()
{
    if (!m_content)
        return;
    const QSize avail(qMax(0, width() - 2 * m_margin), qMax(0, height() - 2 * m_margin));
    QSize hint = m_content->sizeHint();
    const int w = qMin(hint.width(), avail.width());
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : hint.height();
    h = qMin(h, avail.height());
    m_content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void DialogRoute::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeContent();
}

bool DialogRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        fitToWindow();
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        placeContent();
    return QDialog::eventFilter(watched, event);
}

void DialogRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_backdrop.isValid() ? m_backdrop : AppPalette::of(this).scrim);
}

void DialogRoute::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_content && m_content->geometry().contains(event->position().toPoint()))
        return; // taps inside the panel never reach the backdrop
    if (m_onDismiss && m_dismissOnBackdrop) {
        auto dismiss = m_onDismiss;
        dismiss();
    }
}

void DialogRoute::keyPressEvent(QKeyEvent *event)
{
    // Enter must not close the route the way QDialog's default button would.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogRoute::reject()
{
    if (m_onDismiss) {
        auto dismiss = m_onDismiss;
        dismiss();
    }
}

// ---- DialogFrame

int DialogFrame::panelWidthFor(std::optional<int> requested)
{
    return qBound(320, requested.value_or(480), 560);
}

DialogFrame::DialogFrame(Options options, QWidget *parent)
    : QWidget(parent)
    , m_width(panelWidthFor(options.width))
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
    column->addLayout(header);
    column->addSpacing(12);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *body = options.content ? options.content : new QWidget;
    body->setAutoFillBackground(false);
    m_scroll->setWidget(body);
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
    h += qMax(m_title->heightForWidth(inner - closeW), qMax(m_title->minimumHeight(), m_close ? m_close->height() : 0));
    h += 12;
    if (QWidget *body = m_scroll->widget())
        h += (body->hasHeightForWidth() ? body->heightForWidth(inner) : body->sizeHint().height()) + 2;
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
