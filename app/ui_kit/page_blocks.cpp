/*
 * Supplies small building blocks for pages: glyph tiles, headers, switch rows, loading skeletons
 * and scroll areas, plus date and time pickers run as coroutines. The painted widgets look their
 * colours up in the palette at paint time. Both pickers build a DialogRoute, hand their content to
 * presentPickerFrame() and suspend on answer(); the button callbacks call finish() with 1 for
 * confirm or 0 for cancel, and any code but 1 becomes nullopt. Callbacks reach the dialog through
 * guarded pointers, since they may outlive it.
 */
#include "app/ui_kit/page_blocks.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/date_picker_calendar.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/hour_minute_picker.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toggle_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace corvana {

// `role` is a pointer to a palette member, not a colour: color() resolves it against the current
// palette, so a theme change needs no more than a repaint.
GlyphTile::GlyphTile(Glyph glyph, int size, QColor AppPalette::*role, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_role(role)
{
    setFixedSize(size, size);
    // Clicks go through to the widget the glyph sits on, so an icon does not swallow the taps of
    // its tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlyphTile::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

QColor GlyphTile::color() const
{
    return withAlpha(AppPalette::of(this).*m_role, m_opacity);
}

void GlyphTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGlyph(p, m_glyph, QRectF(rect()), color());
}

bool GlyphTile::event(QEvent *e)
{
    if (isThemeEvent(e))
        update();
    return QWidget::event(e);
}

PageHeader::PageHeader(QString title, QList<QWidget *> trailing, QWidget *parent)
    : QWidget(parent)
    , m_title(new StyledLabel(title, [](const AppPalette &p) { return AppTextStyles::title(p); }, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The title takes all spare width; the trailing widgets stay at their own size at the end of
    // the row.
    row->addWidget(m_title, 1);
    for (QWidget *w : std::as_const(trailing))
        row->addWidget(w, 0, Qt::AlignVCenter);
}

OptionTile::OptionTile(Glyph icon, QString title, QString subtitle, std::function<void()> onTap, QWidget *parent)
    : CorvanaListTile(new GlyphTile(icon, 20, &AppPalette::accent), title, subtitle, nullptr,
                      std::move(onTap), parent)
{
}

LabeledSwitchRow::LabeledSwitchRow(QString label, bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    // Read before the callback is moved away on the next line. A row without a callback is shown
    // disabled, and the label's colour keeps this value for good: enabling the switch later would
    // not recolour the text.
    const bool enabled = static_cast<bool>(onChanged);
    m_switch = new ToggleSwitch(value, std::move(onChanged), this);
    m_switch->setEnabled(enabled);
    m_switch->setAccessibleName(label);
    auto *text = new StyledLabel(label, [enabled](const AppPalette &p) {
        return textStyle(14, QFont::Normal, enabled ? p.textPrimary : p.textTertiary);
    }, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->addWidget(text, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

SkeletonRows::SkeletonRows(int rows, QWidget *parent)
    : SkeletonRows(rows, Look::rows, parent)
{
}

SkeletonRows::SkeletonRows(int rows, Look look, QWidget *parent)
    : QWidget(parent)
    , m_rows(qMax(0, rows))
    , m_look(look)
{
    setAccessibleName(QStringLiteral("加载中"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {

constexpr int cardInsetX = 12;
constexpr int cardInsetY = 8;
constexpr int cardGap = 8;

} // namespace

// The vertical policy is Fixed, so a layout uses this height as it is, and it must match the steps
// the paint code takes. Three plain rows give 3 * 64 = 192. The qMax matters for zero cards:
// without it the missing gap would count as -8 and shrink the two insets from 16 to 8.
QSize SkeletonRows::sizeHint() const
{
    if (m_look == Look::cards)
        return {320, 2 * cardInsetY + m_rows * SkeletonList::cardHeight + qMax(0, m_rows - 1) * cardGap};
    return {320, m_rows * 64};
}

void SkeletonRows::paintCards(QPainter &p)
{
    const AppPalette &palette = AppPalette::of(this);
    const QColor muted = palette.surfaceHover;
    const qreal cardWidth = width() - 2 * cardInsetX;
    for (int i = 0; i < m_rows; ++i) {
        const QRectF card(cardInsetX, cardInsetY + i * (SkeletonList::cardHeight + cardGap), cardWidth,
                          SkeletonList::cardHeight);
        p.setPen(QPen(palette.border, 1));
        p.setBrush(palette.surface);
        // Half a pixel inwards, the 1 px outline falls on whole pixels and stays inside the card.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(muted);
        // Offsets count from a 12 px padding. The 16 px bar starts 6 down, so its middle (6 + 8 =
        // 14) meets that of the 28 px circle. The lines follow at 28 + 8 = 36 and 36 + 12 + 8 = 56
        // and end at 68, so a cardHeight under 92 would eat into the lower padding.
        const QRectF inner = card.adjusted(12, 12, -12, -12);
        p.drawEllipse(QRectF(inner.left(), inner.top(), 28, 28));
        p.drawRoundedRect(QRectF(inner.left() + 36, inner.top() + 6, 80, 16), 4, 4);
        p.drawRoundedRect(QRectF(inner.left(), inner.top() + 36, inner.width(), 12), 4, 4);
        // On a narrow card the short line shrinks to the inner width instead of sticking out.
        p.drawRoundedRect(QRectF(inner.left(), inner.top() + 56, qMin<qreal>(120, inner.width()), 12), 4, 4);
    }
}

void SkeletonRows::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_look == Look::cards) {
        paintCards(p);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(palette.surfaceHover);
    for (int i = 0; i < m_rows; ++i) {
        // 12 + 40 + 12 = 64 centres the circle in its row. The bars start at 68, which is 12 px
        // past the circle's right edge (16 + 40).
        const qreal top = i * 64 + 12;
        p.drawEllipse(QRectF(16, top, 40, 40));
        p.drawRoundedRect(QRectF(68, top + 4, width() * 0.45, 12), 6, 6);
        p.drawRoundedRect(QRectF(68, top + 24, width() * 0.3, 10), 5, 5);
    }
}

SkeletonList::SkeletonList(QWidget *parent)
    : SkeletonRows(cardCount, Look::cards, parent)
{
}

namespace {

// The frame of both pickers: "取消" and "确定" under the content.
void presentPickerFrame(DialogRoute *route, const QString &title, QWidget *content, int width,
                        const std::function<void()> &cancel, const std::function<void()> &confirm)
{
    auto *cancelButton = new CorvanaButton(QStringLiteral("取消"), cancel, CorvanaButtonVariant::ghost,
                                           CorvanaButtonSize::small);
    auto *okButton = new CorvanaButton(QStringLiteral("确定"), confirm, CorvanaButtonVariant::primary,
                                       CorvanaButtonSize::small);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    okButton->setObjectName(QStringLiteral("confirmButton"));
    DialogFrame::Options options;
    options.title = title;
    options.content = content;
    options.actions = {cancelButton, okButton};
    options.width = width;
    // The close control, the cancel button and the route's dismissal share one callback, so each
    // of them ends as a cancel. All of it is wired up before present().
    options.onClose = cancel;
    route->setContent(new DialogFrame(std::move(options)));
    route->setOnDismiss(cancel);
    route->present();
}

} // namespace

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, QDate initial, QDate first, QDate last)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // Shared between the confirm callback and this coroutine, so the callback has a valid place to
    // write even if it outlives the coroutine's frame.
    auto picked = std::make_shared<std::optional<QDate>>();
    auto *calendar = new DatePickerCalendar(first, last);
    // Days outside the range are never the selection: the calendar holds it at the ends.
    calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    QPointer<DatePickerCalendar> calendarGuard(calendar);
    auto cancel = [guard] {
        if (guard)
            guard->finish(0);
    };
    auto confirm = [guard, calendarGuard, picked] {
        if (!guard)
            return;
        // The date is copied out before finish(), so it is in place when the coroutine resumes and
        // nothing has to ask the calendar afterwards. If the calendar is already gone, the result
        // stays empty even though the code is 1.
        if (calendarGuard)
            *picked = calendarGuard->selectedDate();
        guard->finish(1);
    };
    // Activating a day confirms at once. The signal's date is ignored because confirm reads the
    // calendar's selection.
    QObject::connect(calendar, &DatePickerCalendar::activated, calendar, [confirm](QDate) { confirm(); });
    presentPickerFrame(route, QStringLiteral("选择日期"), calendar, 400, cancel, confirm);
    // The frame takes the focus on present and passes it nowhere: without this
    // the arrows, PageUp/PageDown and Return do nothing until a click.
    calendar->setFocus(Qt::PopupFocusReason);
    const int code = co_await route->answer();
    if (code != 1)
        co_return std::nullopt;
    co_return *picked;
}

QCoro::Task<std::optional<QTime>> showTimePicker(QWidget *context, int hour, int minute)
{
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    // Clamped first, since QTime is invalid outside these ranges: hour 25 and minute -3 become
    // 23:00. The spinner callbacks write here directly; a cancel simply leaves the value unread.
    auto time = std::make_shared<QTime>(qBound(0, hour, 23), qBound(0, minute, 59));
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> holderGuard(holder);
    // The spinners keep no value: each change puts a fresh picker in place.
    auto rebuild = std::make_shared<std::function<void()>>();
    *rebuild = [holderGuard, column, time, weak = std::weak_ptr<std::function<void()>>(rebuild)] {
        if (!holderGuard)
            return;
        // Deleting a layout item does not delete its widget, so the old picker is disposed of
        // separately, and later, once control is back in the event loop.
        while (QLayoutItem *item = column->takeAt(0)) {
            if (QWidget *old = item->widget())
                old->deleteLater();
            delete item;
        }
        // Queued, so the picker is not replaced while its own callback is still running. The weak
        // pointer breaks a cycle: the closure makes a picker whose callbacks would otherwise keep
        // the closure alive. A queued call holds it strongly until it has run.
        auto again = [weak] {
            if (const auto fn = weak.lock())
                QMetaObject::invokeMethod(qApp, [fn] { (*fn)(); }, Qt::QueuedConnection);
        };
        // Each callback replaces one part and keeps the other: at 09:30, hour 10 gives 10:30. The
        // rebuild then shows the stored time.
        auto *picker = new HourMinutePicker(time->hour(), time->minute(), [time, again](int h) {
            *time = QTime(qBound(0, h, 23), time->minute());
            again();
        }, [time, again](int m) {
            *time = QTime(time->hour(), qBound(0, m, 59));
            again();
        }, holderGuard);
        picker->setObjectName(QStringLiteral("timePicker"));
        column->addWidget(picker, 0, Qt::AlignHCenter);
    };
    (*rebuild)();
    auto cancel = [guard] {
        if (guard)
            guard->finish(0);
    };
    auto confirm = [guard] {
        if (guard)
            guard->finish(1);
    };
    presentPickerFrame(route, QStringLiteral("选择时间"), holder, 360, cancel, confirm);
    const int code = co_await route->answer();
    // The rebuild closure holds itself only weakly; keep it until the answer.
    rebuild.reset();
    if (code != 1)
        co_return std::nullopt;
    co_return *time;
}

// The content follows the viewport's width. With the horizontal bar off, content whose minimum
// width is larger gets cut at the side.
QScrollArea *verticalScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QScrollArea *seeThroughScrollArea(QWidget *content, QWidget *parent)
{
    QScrollArea *scroll = verticalScrollArea(parent);
    scroll->setWidget(content);
    // setWidget() turns on the content's autoFillBackground, so the content fills itself with the
    // Window colour it inherits. Making that colour transparent here, on the area and its
    // viewport, lets the page behind show through.
    QPalette pal = scroll->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(pal);
    scroll->viewport()->setPalette(pal);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget *labelledField(const QString &label, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new StyledLabel(label, [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, box));
    // Adding the field to the layout makes `box` its parent, so the two are deleted together.
    column->addWidget(field);
    return box;
}

} // namespace corvana

#include "moc_page_blocks.cpp"
