/*
 * Drives toasts, notice banners, inline info bars and modal dialogs with synthetic clicks and
 * keys, then checks geometry, stacking, answers and keyboard focus. Qt Test calls init() and
 * cleanup() around each test function and data row, so each run gets its own TestEnv and a shown
 * window. Tests that wait for a dialog's answer follow one path: the call returns a task that is
 * already running, DialogRoute::topmost() finds the open route, the test answers it, and
 * runTaskValue() waits for the result. The helpers at the top find widgets, predict blended
 * colours and supply a small form.
 */
#include "tests/ui_kit/widgets/feedback_test.h"

#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/text_input_dialog.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

using namespace corvana;
using namespace std::chrono_literals;

// Lets the enum be a column type in inlineInfoBarHiding_data() and be fetched by QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(corvana::InfoBarSeverity)

namespace {

// A banner that was removed can still be a child of the window until it is deleted, so the flag
// decides and not mere existence. The list follows the window's child order. Tests read it with
// value(0) or value(1), which give null when there are too few banners.
QList<NoticeBanner *> liveBanners(QWidget *window)
{
    QList<NoticeBanner *> out;
    const auto all = window->findChildren<NoticeBanner *>();
    for (NoticeBanner *b : all) {
        if (!b->isRemoved())
            out.append(b);
    }
    return out;
}

// A null position means the middle of the widget. QPoint(0, 0) is null too, so the exact top left
// corner cannot be asked for. Tests that want the backdrop pass QPoint(4, 4) instead.
void click(QWidget *w, QPoint pos = {})
{
    QTest::mouseClick(w, Qt::LeftButton, {}, pos.isNull() ? w->rect().center() : pos);
}

// Looks by object name inside the topmost route, so with two dialogs open it finds the button of
// the upper one. It returns null when no route is open or the name does not match a T.
template<typename T>
T *routeChild(const char *name)
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<T *>(QLatin1String(name)) : nullptr;
}

// A page in two palette roles: the left half `background`, the right half
// `textPrimary` (the brightest colour the page shows in the dark palette).
class TwoTonePage : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), p.background);
        // The right half takes the remainder of the division, so no column stays unpainted at odd
        // widths: 901 gives 450 on the left and 451 on the right.
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), p.textPrimary);
    }
};

// Collects what a widget is asked to repaint.
class PaintRegionRecorder : public QObject
{
public:
    // The region belongs to the caller and has to outlive this filter. Declaring the region before
    // the recorder gives that order, since locals are destroyed in reverse.
    explicit PaintRegionRecorder(QRegion *painted)
        : m_painted(painted)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Regions add up over all paint events since the filter was installed, in the watched
        // widget's own coordinates. The event is passed on unconsumed, so the widget still paints
        // as usual.
        if (event->type() == QEvent::Paint)
            *m_painted += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }

private:
    QRegion *m_painted;
};

// Source-over blending of a translucent layer on an opaque colour, channel by channel. With alpha
// 0.6, a layer value of 0 over 200 gives 0 * 0.6 + 200 * 0.4 = 80. The result is opaque, as a
// pixel read from a screenshot of the window is expected to be.
QColor over(const QColor &below, const QColor &layer)
{
    const double a = layer.alphaF();
    auto mix = [a](int top, int bottom) { return qRound(top * a + bottom * (1 - a)); };
    return QColor(mix(layer.red(), below.red()), mix(layer.green(), below.green()), mix(layer.blue(), below.blue()));
}

// Allows a difference of 2 per channel, because over() and the painter may round differently: 100
// and 102 match, 100 and 103 do not. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

// A frame with a tall body, wide enough to show around a small dialog on top.
DialogRoute *presentTallFrame(QWidget *context, const QString &title)
{
    DialogFrame::Options options;
    options.title = title;
    // Twelve line breaks and one line of text make 13 lines, which keeps this panel taller than a
    // confirm dialog stacked on it.
    options.content = DialogFrame::bodyText(QString(12, QChar(u'\n')) + QStringLiteral("正文"));
    options.width = 560;
    // The empty callback only makes the frame closable in form; it ends nothing. Callers finish
    // the returned route themselves.
    options.onClose = [] {};
    return presentDialogFrame(context, std::move(options));
}

// A form of a read-only line, a line to type in and a note (autofocused when
// asked); "取消" asks the discard question once the line holds text.
class KeyboardForm : public QWidget
{
public:
    KeyboardForm(std::function<void(std::optional<QString>)> close, bool autofocusNote)
        : m_close(std::move(close))
    {
        // keyboardFormOf() finds the form by this name and casts without a check, so no other
        // widget in a dialog may carry it.
        setObjectName(QStringLiteral("keyboardForm"));
        auto *column = new QVBoxLayout(this);
        auto *shown = new QLineEdit(QStringLiteral("只读"), this);
        // The read-only line comes first in the column on purpose: the initial focus has to pass
        // over it and land on m_line.
        shown->setReadOnly(true);
        column->addWidget(shown);
        m_line = new QLineEdit(this);
        column->addWidget(m_line);
        FormTextField::Options note;
        note.label = QStringLiteral("备注");
        note.autofocus = autofocusNote;
        m_note = new FormTextField(note, this);
        column->addWidget(m_note);
        // The task starts running inside the call, so the click needs no co_await. Both buttons
        // are created without a parent here and are handed out through actions().
        m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
            auto cancelling = cancel();
            Q_UNUSED(cancelling);
        }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
        m_save = new CorvanaButton(QStringLiteral("保存"), [this] { m_close(m_line->text()); },
                                   CorvanaButtonVariant::primary, CorvanaButtonSize::small);
    }
    [[nodiscard]] QList<QWidget *> actions() const { return {m_cancel, m_save}; }
    // The close callback is copied into the coroutine before the question opens, so the answer
    // does not read m_close from a form that may be gone by then. Dirty means text in m_line; text
    // typed only into the note closes without a question.
    QCoro::Task<> cancel()
    {
        auto close = m_close;
        auto asking = confirmDiscardIfDirty(this, [close] { close(std::nullopt); }, !m_line->text().isEmpty());
        co_await asking;
    }
    QLineEdit *m_line = nullptr;
    FormTextField *m_note = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_save = nullptr;

private:
    std::function<void(std::optional<QString>)> m_close;
};

// The callback, the flag and the save function are taken by value, so they live in the coroutine
// frame for as long as the dialog is open. The result is the text of m_line after a save, or
// nullopt when the form was left without one.
QCoro::Task<std::optional<QString>> showKeyboardForm(QWidget *context, bool autofocusNote, FormSave<QString> save = {})
{
    auto make = [autofocusNote](auto closeWith) { return new KeyboardForm(closeWith, autofocusNote); };
    auto showing = showFormInDialog<QString, KeyboardForm>(context, QStringLiteral("键盘表单"), 420, make, std::move(save));
    co_return co_await showing;
}

// Stands in for a slow save: it checks the flag every 10 ms and reports success once the test sets
// it. The shared pointer is a by-value parameter, so the coroutine keeps the flag alive across its
// suspensions. It does not end while the flag stays false.
QCoro::Task<bool> saveOnceReleased(std::shared_ptr<bool> released)
{
    while (!*released)
        co_await QCoro::sleepFor(10ms);
    co_return true;
}

// No Q_OBJECT of its own: found by name.
KeyboardForm *keyboardFormOf(DialogRoute *route)
{
    return static_cast<KeyboardForm *>(route->findChild<QWidget *>(QStringLiteral("keyboardForm")));
}

// Where a key press goes now: the focused widget, or the route itself.
QWidget *keyTarget(DialogRoute *route)
{
    // Focus can be null or sit outside this route, for example just after a dialog opened or
    // closed. The key then goes to the route, so a test does not send it to the page or to another
    // dialog.
    QWidget *focus = QApplication::focusWidget();
    return focus && route->isAncestorOf(focus) ? focus : route;
}


} // namespace

void FeedbackTest::init()
{
    m_env = std::make_unique<test::TestEnv>();
    m_window = std::make_unique<QWidget>();
    // The size is part of the expectations below: a centred toast has its middle at x = 400, half
    // of 800.
    m_window->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void FeedbackTest::cleanup()
{
    // The order matters. Deleting the window takes its child widgets along, the posted deletions
    // are then carried out by hand because no event loop runs here, and the environment goes last
    // so that widgets do not outlive it.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_env.reset();
}

void FeedbackTest::toastLayoutAndButtons()
{
    int actions = 0;
    QPointer<ToastView> toast = showToast(m_window.get(), QStringLiteral("已保存"),
                                          {.duration = 10s,
                                           .actionLabel = QStringLiteral("撤销"),
                                           .onAction = [&] { ++actions; },
                                           .type = CorvanaToastType::success,
                                           .description = QStringLiteral("客户资料已更新")});
    QVERIFY(toast);
    // cardRect() is in the toast's own coordinates, so it is moved by the toast's position before
    // it is compared with the window.
    const QRectF card = toast->cardRect().translated(toast->pos());
    QVERIFY(card.width() >= 280 && card.width() <= 400);
    QCOMPARE(card.top(), 20.0);
    QVERIFY(qAbs(card.center().x() - 400) <= 1);

    // The action runs its callback and leaves the toast up.
    click(toast, toast->actionButtonRect().center());
    QCOMPARE(actions, 1);
    QVERIFY(toast && toast->isVisible());
    // The wait of 2 s is far shorter than the toast's 10 s duration, so a toast that merely timed
    // out cannot pass this check. The QPointer turns null when the view is really deleted, not
    // just hidden.
    click(toast, toast->closeButtonRect().center());
    QVERIFY(test::waitUntil([&] { return toast.isNull(); }, 2s));

    // A label without a callback shows no action.
    QPointer<ToastView> plain = showToast(m_window.get(), QStringLiteral("x"), {.actionLabel = QStringLiteral("撤销")});
    QVERIFY(plain->actionButtonRect().isNull());
    QVERIFY(!plain->hasAction());
    // A long message still stays within the width limit.
    QPointer<ToastView> wide = showToast(m_window.get(), QString(200, QChar(u'长')));
    // The 200 wide characters would need far more than 400 on one line, so the card is expected to
    // sit exactly at its upper limit.
    QCOMPARE(wide->cardRect().width(), 400.0);
}

// Fault pinned: a notice deleted while shown left its buttons' click zones
// over the window until the next event pass, taking clicks meant for below.
void FeedbackTest::deletedToastLeavesNoClickZone()
{
    auto *below = new QWidget(m_window.get());
    below->setGeometry(m_window->rect());
    // A child added to a window that is already shown stays hidden until show(), and childAt()
    // passes over hidden widgets. Being created before the toast, it also lies below it.
    below->show();
    QPointer<ToastView> toast = showToast(m_window.get(), QStringLiteral("已保存"),
                                          {.duration = 10s, .actionLabel = QStringLiteral("撤销"), .onAction = [] {}});
    QVERIFY(toast);
    const QPoint action = toast->mapTo(m_window.get(), toast->actionButtonRect().center());
    QVERIFY(m_window->childAt(action) != below); // the action's zone takes its clicks
    // Deleted directly and not through deleteLater(), with no event processing before the next
    // check. The click zones have to be gone by the time the destructor returns.
    delete toast.data();
    QCOMPARE(m_window->childAt(action), below);
}

void FeedbackTest::toastsStackAndExpireOnTheirOwn()
{
    // The durations differ by 190 ms, so the first toast can be seen to leave while the second is
    // still there. With one timer shared by both, they would go together.
    QPointer<ToastView> first = showToast(m_window.get(), QStringLiteral("一"), {.duration = 60ms});
    QPointer<ToastView> second = showToast(m_window.get(), QStringLiteral("二"), {.duration = 250ms});
    // Nothing is queued: both show at the same place, the newer one above.
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(first->geometry().top(), second->geometry().top());
    const auto children = m_window->children();
    // Sibling widgets are stacked in child order, so a higher index means drawn on top.
    QVERIFY(children.indexOf(second.data()) > children.indexOf(first.data()));
    QVERIFY(test::waitUntil([&] { return first.isNull(); }, 2s));
    QVERIFY(second);
    QVERIFY(test::waitUntil([&] { return second.isNull(); }, 2s));
}

void FeedbackTest::toastWithZeroDurationSlidesStraightOut()
{
    motion::setAnimationsEnabled(true);
    QPointer<ToastView> toast = showToast(m_window.get(), QStringLiteral("瞬间"), {.duration = 0ms});
    QVERIFY(toast);
    // The spy is connected after showToast() returned, so a count of 1 also shows that even a zero
    // duration does not dismiss the toast inside that call. The spy keeps its record after the
    // toast is deleted.
    QSignalSpy dismissed(toast.data(), &ToastView::dismissed);
    QVERIFY(test::waitUntil([&] { return toast.isNull(); }, 2s));
    QCOMPARE(dismissed.count(), 1);
    motion::setAnimationsEnabled(false);
}

void FeedbackTest::bannerTitles_data()
{
    // The number selects the case in the switch of bannerTitles(); the other columns are what the
    // resulting banner must show. Severity travels as an int, so the enum needs no metatype for
    // this table.
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("severity");
    const auto success = int(OverlayFeedbackSeverity::success);
    const auto info = int(OverlayFeedbackSeverity::info);
    const auto warning = int(OverlayFeedbackSeverity::warning);
    const auto error = int(OverlayFeedbackSeverity::error);
    // Without a title, success and info put the text itself in the title and leave the message
    // empty. Warning and error supply a default title instead, which moves the text down to the
    // message.
    QTest::newRow("success, text only") << 0 << QStringLiteral("已保存") << QString() << success;
    QTest::newRow("success, with title") << 1 << QStringLiteral("导入完成") << QStringLiteral("已保存") << success;
    QTest::newRow("info, text only") << 2 << QStringLiteral("已保存") << QString() << info;
    QTest::newRow("warning, default title") << 3 << QStringLiteral("请注意") << QStringLiteral("已保存") << warning;
    QTest::newRow("error, default title") << 4 << QStringLiteral("操作失败") << QStringLiteral("已保存") << error;
    // The input is two spaces, not an empty string: blank text has to be replaced by the fallback
    // message as well.
    QTest::newRow("error for blank text") << 5 << QStringLiteral("操作失败")
                                          << QStringLiteral("操作失败，请稍后重试") << error;
    QTest::newRow("error, own title") << 6 << QStringLiteral("删除失败") << QStringLiteral("已保存") << error;
}

void FeedbackTest::bannerTitles()
{
    QFETCH(int, call);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(int, severity);
    QWidget *w = m_window.get();
    const QString text = QStringLiteral("已保存");
    switch (call) {
    case 0: showSuccessToast(w, text); break;
    case 1: showSuccessToast(w, text, {QStringLiteral("导入完成")}); break;
    case 2: showInfoToast(w, text); break;
    case 3: showWarningToast(w, text); break;
    case 4: showErrorToast(w, text); break;
    case 5: showErrorToastFor(w, QStringLiteral("  ")); break;
    case 6: showErrorToast(w, text, {.title = QStringLiteral("删除失败")}); break;
    }
    const auto banners = liveBanners(w);
    QCOMPARE(banners.size(), 1);
    QCOMPARE(banners[0]->title(), title);
    QCOMPARE(banners[0]->message(), message);
    QCOMPARE(int(banners[0]->severity()), severity);
    // Placement: 12 from both sides, 8 from the top.
    const QRect card = banners[0]->geometry().adjusted(10, 10, -10, -10);
    QCOMPARE(card.left(), 12);
    QCOMPARE(w->width() - card.right() - 1, 12);
    QCOMPARE(card.top(), 8);
}

void FeedbackTest::errorBannerRetryClosesFirst()
{
    // The callback captures this pointer by reference, and it is filled in after the banner was
    // made. At the time of the click, either a deleted banner (null) or one flagged as removed
    // counts as closed before the retry ran.
    QPointer<NoticeBanner> banner;
    bool removedBeforeRetry = false;
    int retries = 0;
    showErrorToast(m_window.get(), QStringLiteral("网络连接失败"), {.onRetry = [&] {
        ++retries;
        removedBeforeRetry = !banner || banner->isRemoved();
    }});
    banner = liveBanners(m_window.get()).value(0);
    QVERIFY(banner);
    QCOMPARE(banner->actionLabel(), QStringLiteral("重试"));
    click(banner, banner->actionButtonRect().center());
    QCOMPARE(retries, 1);
    QVERIFY(removedBeforeRetry);

    showErrorToast(m_window.get(), QStringLiteral("网络连接失败"));
    // The first banner was removed by its retry, so index 0 is now the new one. Without onRetry it
    // must offer no action: no label and no button area.
    NoticeBanner *plain = liveBanners(m_window.get()).value(0);
    QVERIFY(plain->actionLabel().isEmpty());
    QVERIFY(plain->actionButtonRect().isNull());
}

void FeedbackTest::bannerActionThenTimerRemovesOnce()
{
    int actions = 0;
    auto task = showNoticeBanner(m_window.get(), OverlayFeedbackSeverity::info, QStringLiteral("有新版本"),
                                 {.duration = 80ms, .actionLabel = QStringLiteral("查看"), .onAction = [&] { ++actions; }});
    NoticeBanner *banner = liveBanners(m_window.get()).value(0);
    QVERIFY(banner);
    // The click and the 80 ms timer both try to end the same banner. The spy is attached before
    // the click so that it counts both ways, and the signal may come once in total.
    QSignalSpy removed(banner, &NoticeBanner::removed);
    click(banner, banner->actionButtonRect().center());
    QVERIFY(test::runTask(std::move(task), 2s)); // the wait ends after the action removed it
    QCOMPARE(removed.count(), 1);
    QCOMPARE(actions, 1);

    // Under 1 ms: the call returns at once and the banner stays until closed.
    QVERIFY(test::runTask(showNoticeBanner(m_window.get(), OverlayFeedbackSeverity::success, QStringLiteral("常驻"),
                                           {.duration = 0ms}),
                          100ms));
    QPointer<NoticeBanner> sticky = liveBanners(m_window.get()).value(0);
    QVERIFY(sticky);
    click(sticky, sticky->closeButtonRect().center());
    QVERIFY(sticky->isRemoved());
}

void FeedbackTest::bannerOpensBelowWindowButtons()
{
    showErrorToast(m_window.get(), QStringLiteral("无遮挡"));
    // Given the card top of 8 and the margin of 10 checked in bannerTitles(), this is -2. A strip
    // 40 high then puts the next banner at 38.
    const int plainTop = liveBanners(m_window.get()).value(0)->geometry().top();
    auto *strip = new QWidget(m_window.get());
    strip->setProperty(kWindowButtonsStripProperty, true);
    strip->setGeometry(0, 0, m_window->width(), 40);
    strip->show();
    showErrorToast(m_window.get(), QStringLiteral("在按钮下方"));
    // The first banner is still open and stays where it was, so the one placed below the strip is
    // at index 1.
    NoticeBanner *below = liveBanners(m_window.get()).value(1);
    QVERIFY(below);
    QCOMPARE(below->geometry().top(), plainTop + 40);
}

void FeedbackTest::twoErrorBannersStack()
{
    showErrorToast(m_window.get(), QStringLiteral("第一"));
    showErrorToast(m_window.get(), QStringLiteral("第二"));
    const auto banners = liveBanners(m_window.get());
    QCOMPARE(banners.size(), 2);
    QCOMPARE(banners[0]->geometry(), banners[1]->geometry());
    const auto children = m_window->children();
    // Which of the two is on top is read from the child order, and then the message tells that it
    // is the later call. The equal geometry means the newer banner covers the older one
    // completely.
    const NoticeBanner *top = children.indexOf(banners[0]) > children.indexOf(banners[1]) ? banners[0] : banners[1];
    QCOMPARE(top->message(), QStringLiteral("第二"));
}

void FeedbackTest::inlineInfoBarHiding_data()
{
    QTest::addColumn<InfoBarSeverity>("severity");
    QTest::addColumn<int>("autoHideMs");
    QTest::newRow("success") << InfoBarSeverity::success << 3000;
    QTest::newRow("warning") << InfoBarSeverity::warning << 3000;
    // Error is the one severity expected to have no hide delay; the other three share 3000 ms.
    QTest::newRow("error") << InfoBarSeverity::error << 0;
    QTest::newRow("info") << InfoBarSeverity::info << 3000;
}

void FeedbackTest::inlineInfoBarHiding()
{
    QFETCH(InfoBarSeverity, severity);
    QFETCH(int, autoHideMs);
    auto *layout = new QVBoxLayout(m_window.get());
    auto *bar = new InlineInfoBar(QStringLiteral("加载失败"), QStringLiteral("请检查网络"), severity);
    auto *below = new QWidget;
    below->setFixedHeight(40);
    layout->addWidget(bar);
    layout->addWidget(below);
    layout->addStretch();
    // The layout places its widgets in a later event pass. Without this wait, the y taken as the
    // starting point could still be 0, and the comparison at the end could not succeed.
    QTest::qWait(10);
    QCOMPARE(bar->autoHideMs(), autoHideMs);
    const int belowBefore = below->y();
    QVERIFY(bar->height() > 0);
    // The click lands in the middle of the bar, so the bar's whole face is expected to dismiss it,
    // not just an icon. The move of the widget below is awaited because the new layout again comes
    // with a later event pass.
    click(bar);
    QVERIFY(bar->isDismissed());
    QVERIFY(test::waitUntil([&] { return below->y() < belowBefore; }, 1s)); // takes no space any more
}

void FeedbackTest::confirmDialogAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("confirm") << QStringLiteral("confirm") << true;
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("tap outside") << QStringLiteral("backdrop") << false;
    QTest::newRow("escape") << QStringLiteral("escape") << false;
}

void FeedbackTest::confirmDialogAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);
    auto task = showConfirmDialog(m_window.get(), QStringLiteral("确定删除该客户吗？"), QStringLiteral("删除客户"),
                                  {.confirmText = QStringLiteral("删除"), .destructive = true});
    // The question is already open when showConfirmDialog() returns, since the task runs up to its
    // first wait inside the call. That is why the route can be answered before anything awaits the
    // task.
    DialogRoute *route = DialogRoute::topmost();
    QVERIFY(route);
    QCOMPARE(route->parentWidget(), m_window.get());
    QCOMPARE(route->geometry(), m_window->rect());
    if (how == QStringLiteral("confirm"))
        click(routeChild<QWidget>("confirmButton"));
    else if (how == QStringLiteral("cancel"))
        click(routeChild<QWidget>("cancelButton"));
    else if (how == QStringLiteral("backdrop"))
        click(route, QPoint(4, 4));
    else
        QTest::keyClick(route, Qt::Key_Escape);
    QCOMPARE(test::runTaskValue(std::move(task), 2s), answer);
    QVERIFY(test::waitUntil([] { return DialogRoute::topmost() == nullptr; }, 1s));
}

void FeedbackTest::confirmActionDialogAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("confirm") << QStringLiteral("confirm") << true;
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("close icon") << QStringLiteral("close") << false;
    QTest::newRow("escape") << QStringLiteral("escape") << false;
}

void FeedbackTest::confirmActionDialogAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);
    auto task = confirmActionDialog(m_window.get(), QStringLiteral("撤销操作"), QStringLiteral("撤销后无法恢复。"),
                                    QStringLiteral("撤销"));
    DialogRoute *route = DialogRoute::topmost();
    QVERIFY(route);
    auto *confirm = routeChild<CorvanaButton>("confirmButton");
    auto *cancel = routeChild<CorvanaButton>("cancelButton");
    // The call passes a title, a body and the confirm label, nothing else. The danger look, the
    // secondary cancel button, its label and the small height are therefore defaults of this
    // dialog.
    QCOMPARE(confirm->variant(), CorvanaButtonVariant::danger);
    QCOMPARE(cancel->variant(), CorvanaButtonVariant::secondary);
    QCOMPARE(cancel->label(), QStringLiteral("取消"));
    QCOMPARE(confirm->height(), 32);
    if (how == QStringLiteral("confirm"))
        click(confirm);
    else if (how == QStringLiteral("cancel"))
        click(cancel);
    else if (how == QStringLiteral("close"))
        click(route->findChild<DialogFrame *>()->closeButton());
    else
        QTest::keyClick(route, Qt::Key_Escape);
    QCOMPARE(test::runTaskValue(std::move(task), 2s), answer);
}

void FeedbackTest::dialogFrameWidth_data()
{
    QTest::addColumn<int>("requested"); // 0: none
    QTest::addColumn<int>("width");
    // Without a request the panel is 480 wide. A requested width is held between 320 and 560, so
    // 1000 and 600 both come out as 560, and 200 is raised to 320.
    QTest::newRow("none") << 0 << 480;
    QTest::newRow("1000") << 1000 << 560;
    QTest::newRow("600") << 600 << 560;
    QTest::newRow("200") << 200 << 320;
}

void FeedbackTest::dialogFrameWidth()
{
    QFETCH(int, requested);
    QFETCH(int, width);
    // The route lives on the stack although the window is its parent. It is destroyed at the end
    // of the function, before cleanup() resets the window, and leaves the parent's child list by
    // itself, so it is not deleted twice.
    DialogRoute route(m_window.get());
    DialogFrame::Options options;
    options.title = QStringLiteral("标题");
    options.content = DialogFrame::bodyText(QStringLiteral("正文"));
    // The option is left untouched for 0, so that the frame's own default is tested and not a
    // width of zero.
    if (requested)
        options.width = requested;
    auto *frame = new DialogFrame(std::move(options));
    route.setContent(frame);
    route.present();
    QCOMPARE(frame->panelWidth(), width);
    QCOMPARE(frame->width(), width);
    // One pixel of slack for integer halves: a 560 wide panel in an 800 wide route spans 120 to
    // 679, whose centre is 399 and not 400.
    QVERIFY(qAbs(frame->geometry().center().x() - route.width() / 2) <= 1);
}

void FeedbackTest::dialogFrameShowsAFixedBodyWhole()
{
    // A body of a fixed size whose layout hints less (a list that scrolls
    // inside it, as the automation run history): the frame gives it its height.
    DialogRoute route(m_window.get());
    auto *body = new QWidget;
    body->setFixedSize(500, 400);
    auto *column = new QVBoxLayout(body);
    auto *inner = new QScrollArea(body);
    inner->setWidget(new QLabel(QStringLiteral("一条执行记录")));
    column->addWidget(inner);
    // Checks the setup itself. If the layout asked for 400 or more, a frame that goes by the size
    // hint would pass too, and the test would prove nothing.
    QVERIFY(body->sizeHint().height() < 400);
    DialogFrame::Options options;
    options.title = QStringLiteral("执行记录");
    options.content = body;
    options.width = 540;
    auto *frame = new DialogFrame(std::move(options));
    route.setContent(frame);
    route.present();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    // The visible region leaves out what the ancestors clip, so a full 400 means that no part of
    // the body is cut off or has to be scrolled to.
    QCOMPARE(body->visibleRegion().boundingRect().height(), 400);
    QVERIFY(!frame->findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
}

void FeedbackTest::dialogFrameWithoutCloseIsInert()
{
    auto *route = new DialogRoute(m_window.get());
    QPointer<DialogRoute> guard(route);
    // Neither onClose nor actions are set. Such a dialog has no close icon and no button row, and
    // a click outside or Escape must not finish it; the code that opened it has to call finish().
    DialogFrame::Options options;
    options.title = QStringLiteral("处理中");
    options.content = DialogFrame::bodyText(QStringLiteral("请稍候"));
    auto *frame = new DialogFrame(std::move(options));
    route->setContent(frame);
    route->present();
    QVERIFY(!frame->hasCloseIcon());
    QVERIFY(frame->actionRow() == nullptr);
    click(route, QPoint(4, 4));
    QTest::keyClick(route, Qt::Key_Escape);
    QVERIFY(guard && guard->isVisible() && !guard->isFinished());
    route->finish(0);
}

void FeedbackTest::discardGuard_data()
{
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    // The answer column is empty here because no question opens. In the button rows it is the
    // object name of the button to click, and "backdrop" is the one value handled apart.
    QTest::newRow("clean closes at once") << false << QString() << true;
    QTest::newRow("dirty, discard") << true << QStringLiteral("confirmButton") << true;
    QTest::newRow("dirty, keep editing") << true << QStringLiteral("cancelButton") << false;
    QTest::newRow("dirty, tap outside") << true << QStringLiteral("backdrop") << false;
}

void FeedbackTest::discardGuard()
{
    QFETCH(bool, dirty);
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    auto *form = new QWidget(m_window.get());
    int closes = 0;
    auto task = confirmDiscardIfDirty(form, [&] { ++closes; }, dirty);
    DialogRoute *route = DialogRoute::topmost();
    // For a clean form the callback has already run at this point and no route exists. For a dirty
    // one the callback must wait for the answer.
    QCOMPARE(route != nullptr, dirty);
    if (route) {
        QCOMPARE(route->findChild<DialogFrame *>()->titleLabel()->accessibleName(),
                 QStringLiteral("放弃未保存的修改？"));
        QCOMPARE(routeChild<QWidget>("confirmButton")->accessibleName(), QStringLiteral("放弃修改"));
        QCOMPARE(routeChild<QWidget>("cancelButton")->accessibleName(), QStringLiteral("继续编辑"));
        if (answer == QStringLiteral("backdrop"))
            click(route, QPoint(4, 4));
        else
            click(route->findChild<QWidget *>(answer));
    }
    QVERIFY(test::runTask(std::move(task), 2s));
    QCOMPARE(closes, closed ? 1 : 0);
}

void FeedbackTest::discardGuardFormClosedWhileAsking()
{
    auto *form = new QWidget(m_window.get());
    int closes = 0;
    auto task = confirmDiscardIfDirty(form, [&] { ++closes; }, true);
    QVERIFY(DialogRoute::topmost());
    // The question's route is a child of the window and not of the form, so it stays open and can
    // still be confirmed. The yes must then not run the callback, which would act on a form that
    // no longer exists.
    delete form; // the form went away while the question was open
    click(routeChild<QWidget>("confirmButton"));
    QVERIFY(test::runTask(std::move(task), 2s));
    QCOMPARE(closes, 0);

    // The whole window closing with the question open answers no and runs nothing.
    auto *window = new QWidget;
    window->show();
    // Here the window itself is the form, so deleting it destroys the question as well. The task
    // must still end instead of waiting for an answer that can no longer come.
    auto second = confirmDiscardIfDirty(window, [&] { ++closes; }, true);
    QVERIFY(DialogRoute::topmost());
    delete window;
    QVERIFY(test::runTask(std::move(second), 2s));
    QCOMPARE(closes, 0);
}

void FeedbackTest::textInputDialogResults()
{
    // Builds fresh options for each call, because the dialog is opened twice. The string given to
    // submit comes back as the id of the result, next to the text in the field at that moment.
    auto options = [] {
        TextInputDialog::Options o;
        o.title = QStringLiteral("重命名");
        o.label = QStringLiteral("名称");
        o.initialText = QStringLiteral("旧名");
        o.actions = [](QWidget *, std::function<void(QString)> submit) -> QList<QWidget *> {
            auto *save = new CorvanaButton(QStringLiteral("保存"), [submit] { submit(QStringLiteral("save")); },
                                           CorvanaButtonVariant::primary, CorvanaButtonSize::small);
            save->setObjectName(QStringLiteral("save"));
            return {save};
        };
        return o;
    };
    auto task = TextInputDialog::show(m_window.get(), options());
    auto *field = DialogRoute::topmost()->findChild<FormTextField *>();
    QVERIFY(field);
    QCOMPARE(field->text(), QStringLiteral("旧名"));
    // Selects the old name so that the typed text replaces it; otherwise the result would hold
    // both.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("new"));
    click(routeChild<QWidget>("save"));
    const auto saved = test::runTaskValue(std::move(task), 2s);
    QVERIFY(saved.has_value());
    QCOMPARE(saved->id, std::optional<QString>(QStringLiteral("save")));
    QCOMPARE(saved->text, QStringLiteral("new"));

    auto closing = TextInputDialog::show(m_window.get(), options());
    click(DialogRoute::topmost()->findChild<DialogFrame *>()->closeButton());
    const auto closed = test::runTaskValue(std::move(closing), 2s);
    // Closing still yields a result object. What marks it as cancelled is the missing id, while
    // the text is filled in either way, so callers must not go by the text.
    QVERIFY(closed.has_value());
    QVERIFY(!closed->id.has_value()); // callers read this as cancelled
    QCOMPARE(closed->text, QStringLiteral("旧名"));
}

void FeedbackTest::backdropKeepsWhatIsBelowVisible_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void FeedbackTest::backdropKeepsWhatIsBelowVisible()
{
    // Fault pinned: the backdrop was a translucent window of its own; without a
    // compositor it painted black over the page and over the dialog below.
    QFETCH(bool, dark);
    const AppPalette &p = dark ? AppPalette::dark() : AppPalette::light();
    // Declared before the window and the provider, so it is destroyed after both of them, and the
    // theme source outlives its users.
    ThemeController controller(dark ? AppThemeMode::dark : AppThemeMode::light);
    QWidget window;
    ThemeProvider provider(&controller, &window);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TwoTonePage);
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QPointer<DialogRoute> lower = presentTallFrame(&window, QStringLiteral("编辑客户"));
    QVERIFY(lower && lower->isInWindow() && lower->parentWidget() == &window);
    QCOMPARE(lower->backdrop(), p.scrim);
    // Both points are on the backdrop, one in each half of the page: the 560 wide panel in the 900
    // wide window starts at x = 170, so x = 20 and x = 880 lie outside it at any height.
    const QPoint darkHalf(20, 20);
    const QPoint brightHalf(window.width() - 20, 20);
    // grab() renders the window with its child widgets. A backdrop that was a separate window
    // would be missing from the picture, and the dimmed colours would not match.
    QImage shot = window.grab().toImage();
    QVERIFY(near(shot.pixelColor(darkHalf), over(p.background, p.scrim)));
    QVERIFY(near(shot.pixelColor(brightHalf), over(p.textPrimary, p.scrim)));
    QVERIFY(qGray(shot.pixel(brightHalf)) > 20); // the page shows through, dimmed, not black

    // A second dialog over the first: one dim layer, the first is not dimmed again.
    auto *frame = lower->findChild<DialogFrame *>();
    // The context is the lower dialog's frame, yet the new route must become a child of the
    // window. That way it covers the whole window and not just the lower panel.
    auto asking = showConfirmDialog(frame, QStringLiteral("放弃修改？"), QStringLiteral("确认"));
    DialogRoute *upper = DialogRoute::topmost();
    QVERIFY(upper && upper != lower && upper->parentWidget() == &window);
    QTest::qWait(20); // let both panels settle
    auto *upperFrame = upper->findChild<DialogFrame *>();
    // The samples below need the lower panel to stick out around the upper one. If this fails, the
    // setup is wrong and the colours say nothing.
    QVERIFY(upperFrame->width() < frame->width() && upperFrame->height() < frame->height());
    // Fault pinned: the upper route dimmed the lower dialog and the page a second time.
    QCOMPARE(upper->backdrop().alpha(), 0);
    shot = window.grab().toImage();
    // A point 12 pixels inside the lower panel's right edge at half height, so x = 548 in a 560
    // wide frame. Both routes fill the window, so frame geometry can be compared with window
    // coordinates.
    const QPoint lowerPanel = frame->mapTo(&window, QPoint(frame->width() - 12, frame->height() / 2));
    QVERIFY(!upperFrame->geometry().contains(lowerPanel));
    const QColor sampled = shot.pixelColor(lowerPanel);
    QVERIFY2(near(sampled, p.surfaceRaised), qPrintable(sampled.name()));
    QVERIFY(near(shot.pixelColor(brightHalf), over(p.textPrimary, p.scrim)));
    // Undimmed, the upper panel stands out by its outline, not melting into the one below.
    const QPoint edge = upperFrame->mapTo(&window, QPoint(-1, upperFrame->height() / 2));
    QVERIFY(!near(shot.pixelColor(edge), p.surfaceRaised));
    QVERIFY(shot.save(test::artifactPath(QStringLiteral("dialog-stacked-") + (dark ? QStringLiteral("dark")
                                                                                   : QStringLiteral("light"))
                                         + QStringLiteral(".png"))));
    upper->finish(0);
    QVERIFY(!test::runTaskValue(std::move(asking), 2s));
    lower->finish(0);
}

// Fault pinned: a stacked dialog that grew (its body's rows arrived) kept the
// outline and shadow of its first size: nothing repainted them around the panel.
void FeedbackTest::stackedDialogRepaintsItsOutlineWhenItGrows()
{
    QPointer<DialogRoute> lower = presentTallFrame(m_window.get(), QStringLiteral("编辑客户"));
    QVERIFY(lower);
    auto *lowerFrame = lower->findChild<DialogFrame *>();
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->addWidget(DialogFrame::bodyText(QStringLiteral("加载中"), body));
    DialogFrame::Options options;
    options.title = QStringLiteral("详情");
    options.content = body;
    options.width = 360;
    options.onClose = [] {};
    QPointer<DialogRoute> upper = presentDialogFrame(lowerFrame, std::move(options));
    QVERIFY(upper && upper->parentWidget() == lower->parentWidget());
    QCOMPARE(upper->backdrop().alpha(), 0); // stacked: drawn with outline and shadow
    auto *upperFrame = upper->findChild<DialogFrame *>();
    QTest::qWait(20);
    const int before = upperFrame->height();
    QRegion painted;
    PaintRegionRecorder recorder(&painted);
    // Installed after the wait, so that paints from opening the dialog are not recorded. The
    // filter sees the route's own paint events and not those of the panel, and the outline and
    // shadow are drawn by the route.
    upper->installEventFilter(&recorder);
    auto *arrived = new QWidget(body); // the rows a load brought
    arrived->setFixedHeight(160);
    // No show() is needed here: a layout shows a widget that is added under a visible parent. The
    // panel then grows in a later event pass, hence the wait for the new height.
    rows->addWidget(arrived);
    QVERIFY(test::waitUntil([&] { return upperFrame->height() > before; }, 2s));
    QTest::qWait(20);
    // Just below the grown panel: its shadow, drawn by the route itself.
    const QPoint shadow = upperFrame->geometry().bottomLeft() + QPoint(upperFrame->width() / 2, 6);
    QVERIFY(painted.contains(shadow));
    upper->finish(0);
    lower->finish(0);
}

void FeedbackTest::dialogKeepsThePageOutOfReach()
{
    auto *layout = new QVBoxLayout(m_window.get());
    auto *field = new QLineEdit(m_window.get());
    auto *button = new QPushButton(QStringLiteral("页面按钮"), m_window.get());
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addStretch(1);
    QSignalSpy pressed(button, &QPushButton::clicked);
    QTest::qWait(10);
    // Keyboard focus takes effect only in an active window. The field has to hold it before the
    // dialog opens, as the last check expects it to return there.
    m_window->activateWindow();
    field->setFocus();
    QVERIFY(test::waitUntil([&] { return field->hasFocus(); }, 1s));

    auto task = TextInputDialog::show(m_window.get(), [] {
        TextInputDialog::Options o;
        o.title = QStringLiteral("重命名");
        o.autofocus = true;
        o.actions = [](QWidget *, std::function<void(QString)> submit) -> QList<QWidget *> {
            return {new CorvanaButton(QStringLiteral("保存"), [submit] { submit(QStringLiteral("save")); },
                                      CorvanaButtonVariant::primary, CorvanaButtonSize::small)};
        };
        return o;
    }());
    DialogRoute *route = DialogRoute::topmost();
    QVERIFY(route);
    QVERIFY(test::waitUntil([&] { return route->isAncestorOf(QApplication::focusWidget()); }, 1s));

    // The mouse: a click on the page's button lands on the backdrop.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, button->geometry().center());
    QCOMPARE(pressed.count(), 0);
    // The keyboard: Tab goes round the dialog, never to the page.
    for (int i = 0; i < 6; ++i) {
        // The focus widget is read again for each press, because the press before has moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(route->isAncestorOf(QApplication::focusWidget()));
    }
    // A page that asks for the focus does not get it while the dialog is open.
    field->setFocus();
    QVERIFY(route->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QVERIFY(field->text().isEmpty());

    // Escape closes as before, and the keyboard is back where it was.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    const auto closed = test::runTaskValue(std::move(task), 2s);
    QVERIFY(closed.has_value() && !closed->id.has_value());
    // The dialog has to give the focus back to the widget that held it when it opened, so the user
    // can go on typing at the same place.
    QVERIFY(field->hasFocus());
}

void FeedbackTest::formOpensWithTheKeyboardInItsField_data()
{
    QTest::addColumn<bool>("autofocusNote");
    // The first field to type in, past the read-only line; a field that asks
    // for the keyboard keeps it over the route.
    QTest::newRow("first field") << false;
    QTest::newRow("autofocus") << true;
}

void FeedbackTest::formOpensWithTheKeyboardInItsField()
{
    QFETCH(bool, autofocusNote);
    m_window->activateWindow();
    // While no window is active, QApplication::focusWidget() is null and the focus checks below
    // could not succeed.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto task = showKeyboardForm(m_window.get(), autofocusNote);
    DialogRoute *route = DialogRoute::topmost();
    QVERIFY(route);
    auto *form = keyboardFormOf(route);
    QWidget *expected = autofocusNote ? form->m_note->editor() : static_cast<QWidget *>(form->m_line);
    QVERIFY(test::waitUntil([&] { return QApplication::focusWidget() == expected; }, 1s));
    // Reaching the right field once is not enough: the route could still take the focus in a later
    // event pass. The second check after a short wait catches that.
    QTest::qWait(20);
    QCOMPARE(QApplication::focusWidget(), expected);
    // Typing goes straight into it.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    QCOMPARE(autofocusNote ? form->m_note->text() : form->m_line->text(), QStringLiteral("ab"));
    // Destroyed without finish(), and the awaiting task must still end, with no answer. An
    // undeleted route or a hanging task would show up as a timeout here.
    delete route;
    QCOMPARE(test::runTaskValue(std::move(task), 2s), std::nullopt);
}

void FeedbackTest::formEscapeCancelsUnlessSaving()
{
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    {
        // Nothing typed: Escape closes at once, without an answer.
        auto task = showKeyboardForm(m_window.get(), false);
        DialogRoute *route = DialogRoute::topmost();
        // An untouched form is not dirty, so Escape goes through cancel() without a question and
        // yields nullopt.
        QTest::keyClick(keyTarget(route), Qt::Key_Escape);
        QCOMPARE(test::runTaskValue(std::move(task), 2s), std::nullopt);
    }
    {
        // Typed: Escape asks first; Escape on the question keeps the form as typed.
        auto task = showKeyboardForm(m_window.get(), false);
        DialogRoute *route = DialogRoute::topmost();
        auto *form = keyboardFormOf(route);
        QTest::keyClicks(keyTarget(route), QStringLiteral("yuan"));
        QCOMPARE(form->m_line->text(), QStringLiteral("yuan"));
        QTest::keyClick(keyTarget(route), Qt::Key_Escape);
        // While the question is open, the topmost route is a different one from the form's. Null
        // is ruled out first, as it would mean that the form had closed without asking.
        QVERIFY(test::waitUntil([&] { return DialogRoute::topmost() && DialogRoute::topmost() != route; }, 1s));
        DialogRoute *question = DialogRoute::topmost();
        QCOMPARE(question->findChild<DialogFrame *>()->titleLabel()->text(), QStringLiteral("放弃未保存的修改？"));
        // This Escape answers the question and must not reach the form below, where it would ask
        // again or close it.
        QTest::keyClick(keyTarget(question), Qt::Key_Escape);
        QVERIFY(test::waitUntil([&] { return DialogRoute::topmost() == route; }, 1s));
        QVERIFY(!route->isFinished());
        QCOMPARE(form->m_line->text(), QStringLiteral("yuan"));
        // Asked again and answered "放弃修改": closed without an answer.
        QTest::keyClick(keyTarget(route), Qt::Key_Escape);
        QVERIFY(test::waitUntil([&] { return DialogRoute::topmost() && DialogRoute::topmost() != route; }, 1s));
        click(routeChild<QWidget>("confirmButton"));
        QCOMPARE(test::runTaskValue(std::move(task), 2s), std::nullopt);
    }
    // While the save is out, Escape and the close icon leave the form waiting;
    // the save then closes it with what was typed.
    auto released = std::make_shared<bool>(false);
    // The save function ignores the text and returns a task that stays pending until the flag is
    // set, which holds the form in its saving state for as long as the test needs.
    FormSave<QString> save = [released](QString) { return saveOnceReleased(released); };
    auto task = showKeyboardForm(m_window.get(), false, save);
    DialogRoute *route = DialogRoute::topmost();
    auto *form = keyboardFormOf(route);
    QTest::keyClicks(keyTarget(route), QStringLiteral("yuan"));
    click(form->m_save);
    // The save button is disabled while the save runs, which prevents a second save of the same
    // form.
    QVERIFY(!form->m_save->isEnabled());
    QTest::keyClick(keyTarget(route), Qt::Key_Escape);
    click(route->findChild<DialogFrame *>()->closeButton());
    // Gives a cancel that was merely queued the time to take effect. The save polls every 10 ms,
    // so it also runs several times in this span without being released.
    QTest::qWait(30);
    QCOMPARE(DialogRoute::topmost(), route);
    *released = true;
    // The value proves that the earlier Escape and close click were dropped and not kept for
    // later: a cancelled form would give nullopt.
    QCOMPARE(test::runTaskValue(std::move(task), 2s), std::optional<QString>(QStringLiteral("yuan")));
}

void FeedbackTest::dialogWithoutWindowStandsAlone()
{
    auto task = showConfirmDialog(nullptr, QStringLiteral("托盘里打开的确认"), QStringLiteral("确认"));
    DialogRoute *route = DialogRoute::topmost();
    QVERIFY(route);
    // With no context there is no window to cover, so the route becomes a top-level window.
    // Application modality then does what the backdrop does elsewhere and blocks the other
    // windows.
    QVERIFY(!route->isInWindow() && route->isWindow());
    QCOMPARE(route->windowModality(), Qt::ApplicationModal);
    // Its own window is the panel: opaque, nothing dimmed behind it.
    auto *frame = route->findChild<DialogFrame *>();
    QCOMPARE(frame->geometry(), route->rect());
    QVERIFY(QTest::qWaitForWindowExposed(route));
    const QImage shot = route->grab().toImage();
    // The point is in the middle of the width, 4 pixels below the top edge, where the panel shows
    // its bare surface. name() compares red, green and blue without alpha.
    QCOMPARE(shot.pixelColor(route->width() / 2, 4).name(), AppPalette::of(frame).surfaceRaised.name());
    click(routeChild<QWidget>("confirmButton"));
    QVERIFY(test::runTaskValue(std::move(task), 2s));
}

void FeedbackTest::answerSurvivesAShortEventPass()
{
    // Fault pinned: the answer object was deleted in the pass that emitted it,
    // dropping the queued resumption of the coroutine awaiting it.
    auto *route = new DialogRoute(m_window.get());
    route->present();
    // The wait has to begin before finish(), so that the result reaches it as a resumption that is
    // queued and not yet run.
    auto waiting = route->answer();
    route->finish(1);
    QCoreApplication::processEvents();
    // Carries out posted deletions at once, before the waiting coroutine is run to its end. The
    // value 1 given to finish() has to come through all the same.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(test::runTaskValue(std::move(waiting), 2s), 1);
}

void FeedbackTest::screenshots()
{
    for (const auto mode : {AppThemeMode::dark, AppThemeMode::light}) {
        ThemeController controller(mode);
        QWidget window;
        window.resize(720, 520);
        ThemeProvider provider(&controller, &window);
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        // Keeps the top 160 pixels free for the banner and the toast, which lie over the window's
        // contents, so that they do not hide the inline bars in the picture.
        layout->addSpacing(160);
        layout->addWidget(new InlineInfoBar(QStringLiteral("同步失败"), QStringLiteral("3 条记录未能上传"),
                                            InfoBarSeverity::error));
        layout->addWidget(new InlineInfoBar(QStringLiteral("已连接"), {}, InfoBarSeverity::success));
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        showToast(&window, QStringLiteral("客户已保存"),
                  {.duration = 10s, .actionLabel = QStringLiteral("撤销"), .onAction = [] {},
                   .type = CorvanaToastType::success, .description = QStringLiteral("可在客户列表中查看")});
        showErrorToast(&window, QStringLiteral("网络连接失败，请检查网络"), {.onRetry = [] {}});
        // The banner sits at the top; move the toast below it for the picture.
        for (ToastView *toast : window.findChildren<ToastView *>())
            toast->move(toast->x(), 90);
        const QString suffix = mode == AppThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Taken before the dialog opens, because its backdrop would dim the banner, the toast and
        // the bars. The dialog gets a picture of its own below.
        QVERIFY(window.grab().save(test::artifactPath(QStringLiteral("feedback-") + suffix + QStringLiteral(".png"))));

        auto task = confirmActionDialog(&window, QStringLiteral("删除联系人"),
                                        QStringLiteral("删除后，该联系人的跟进记录仍会保留。确定要删除吗？"),
                                        QStringLiteral("删除"));
        DialogRoute *route = DialogRoute::topmost();
        QVERIFY(route);
        QTest::qWait(20); // let the panel's layout settle before the picture
        QVERIFY(window.grab().save(test::artifactPath(QStringLiteral("dialog-") + suffix + QStringLiteral(".png"))));
        // Ends the dialog with a no before the window leaves its scope, so that the next theme
        // starts without an open route.
        QTest::keyClick(route, Qt::Key_Escape);
        QVERIFY(!test::runTaskValue(std::move(task), 2s));
    }
}

#include "moc_feedback_test.cpp"
