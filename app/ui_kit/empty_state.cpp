/*
 * Builds the placeholder views that stand in for content that is empty or failed to load. Each
 * constructor assembles its whole widget tree once, from tinted icons, centred wrapping labels and
 * buttons that take over the caller's callbacks. EmptyState additionally puts its column in a
 * block of limited width that rebalances the description whenever it is resized. Optional parts
 * are left out together with their spacing, so a button accessor can return null where its
 * callback was not given.
 */
#include "app/ui_kit/empty_state.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/inline_info_bar.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvana {

namespace {

// A glyph or icon drawn in a palette role at an alpha, optionally on a circle.
class RoleIcon : public QWidget
{
public:
    // The colours are passed as pointers to palette members, not as values, so that each paint
    // looks them up in the palette current at that time.
    RoleIcon(QIcon icon, int size, QColor AppPalette::*role, double alpha, int circle = 0,
             QColor AppPalette::*circleRole = nullptr, double circleAlpha = 0)
        : m_icon(std::move(icon))
        , m_size(size)
        , m_role(role)
        , m_alpha(alpha)
        , m_circle(circle)
        , m_circleRole(circleRole)
        , m_circleAlpha(circleAlpha)
    {
        // The widget is a fixed square as large as the bigger of the two shapes: a 32 icon on a 64
        // circle takes 64, an icon without a circle takes its own size.
        setFixedSize(qMax(size, circle), qMax(size, circle));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppPalette &p = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle needs both a diameter and a role; with the default arguments only the icon is
        // painted.
        if (m_circle > 0 && m_circleRole) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(p.*m_circleRole, m_circleAlpha));
            painter.drawEllipse(QRectF(rect()));
        }
        // Centres the icon in the square, so 32 within 64 starts at 16. Dividing by 2.0 keeps the
        // half pixel when the difference is odd.
        const QRectF r((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
        paintTintedIcon(painter, m_icon, r, withAlpha(p.*m_role, m_alpha));
    }

private:
    QIcon m_icon;
    int m_size;
    QColor AppPalette::*m_role;
    double m_alpha;
    int m_circle;
    QColor AppPalette::*m_circleRole;
    double m_circleAlpha;
};

// As wide as its readable width where there is room: wrapped text would
// otherwise take the label's narrow size hint. The description then wraps in
// balanced lines, so a last line never holds a word or two alone.
class ReadableBlock : public QWidget
{
public:
    ReadableBlock(int width, QWidget *parent)
        : QWidget(parent)
    {
        // At this point there is no label to balance yet, so this only sets the width limits.
        setReadableWidth(width);
    }

    void setReadableWidth(int width)
    {
        m_width = width;
        setMaximumWidth(width);
        updateGeometry();
        balance();
    }

    void setBalanced(QLabel *label)
    {
        m_balanced = label;
        balance();
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        // The height is asked for at the readable width, so the hint already has room for the
        // lines the text wraps into there.
        return {m_width, hasHeightForWidth() ? heightForWidth(m_width) : QWidget::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        balance();
    }

private:
    // Wraps the text at the narrowest width that takes no more lines than the
    // full one, through equal side margins (the label keeps the full width).
    void balance()
    {
        if (!m_balanced)
            return;
        // Until the block is visible its width may not come from a layout yet, so the readable
        // width stands in for it.
        const int full = qMin(width() > 0 && isVisible() ? width() : m_width, m_width);
        // Clears the margins of the previous pass, so that both measurements below start from the
        // unpadded label.
        m_balanced->setContentsMargins(0, 0, 0, 0);
        const int height = m_balanced->heightForWidth(full);
        int narrow = full / 2;
        int wide = full;
        // Binary search in which `wide` always fits the allowed height and everything below
        // `narrow` is ruled out; it relies on text never getting shorter as it gets narrower. With
        // full 320 and text that needs 200, the first steps try 240 (fits), 200 (fits) and 180
        // (too tall), and the search ends at 200. Half the full width is the lower limit.
        while (narrow < wide) {
            const int middle = (narrow + wide) / 2;
            if (m_balanced->heightForWidth(middle) <= height)
                wide = middle;
            else
                narrow = middle + 1;
        }
        // The right margin takes the odd pixel: 320 with a text width of 201 gives 59 on the left
        // and 60 on the right.
        const int side = (full - wide) / 2;
        m_balanced->setContentsMargins(side, 0, full - wide - side, 0);
    }

    int m_width = 0;
    // Stays null when there is no description, and balance() then does nothing.
    QLabel *m_balanced = nullptr;
};

StyledLabel *centred(const QString &text, StyledLabel::StyleFn style, QWidget *parent)
{
    auto *label = new StyledLabel(text, std::move(style), parent);
    label->setAlignment(Qt::AlignHCenter);
    // Word wrap makes the label's height depend on its width, which is what balance() measures.
    label->setWordWrap(true);
    return label;
}

} // namespace

EmptyState::EmptyState(QIcon icon, QString title, QString description, QString actionLabel,
                       std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(title);
    auto *outer = new QHBoxLayout(this);
    auto *box = new ReadableBlock(320, this);
    m_box = box;
    // Equal stretches on both sides absorb the spare width, while the block has no stretch of its
    // own and stays capped at its readable width.
    outer->addStretch(1);
    outer->addWidget(box, 0, Qt::AlignVCenter);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new RoleIcon(std::move(icon), 48, &AppPalette::textTertiary, 0.4), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(centred(title, [](const AppPalette &p) {
        return textStyle(16, QFont::Medium, p.textSecondary);
    }, box));
    if (!description.isEmpty()) {
        column->addSpacing(8);
        auto *desc = centred(description, [](const AppPalette &p) {
            return textStyle(14, QFont::Normal, p.textTertiary);
        }, box);
        desc->setLineHeight(1.5);
        column->addWidget(desc);
        // Comes after the line height is set, because setBalanced() measures the label at once.
        box->setBalanced(desc);
    }
    // A label without an action shows no button.
    if (!actionLabel.isEmpty() && onAction) {
        column->addSpacing(20);
        m_button = new CorvanaButton(actionLabel, std::move(onAction), CorvanaButtonVariant::primary,
                                     CorvanaButtonSize::small, box);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
}

void EmptyState::setReadableWidth(int width)
{
    // The cast holds because the constructor stores nothing but a ReadableBlock in m_box; the
    // member is a plain QWidget since that type is local to this source file.
    static_cast<ReadableBlock *>(m_box)->setReadableWidth(width);
    updateGeometry();
}

// Unlike EmptyState, the labels sit directly in the view's column, so they wrap at the view's
// width with no readable limit. The stretches at both ends of the column centre the group
// vertically.
ErrorState::ErrorState(QString message, QString detail, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(message);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new RoleIcon(glyphIcon(Glyph::errorOutline), 48, &AppPalette::textTertiary, 0.4), 0,
                      Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(centred(message, [](const AppPalette &p) {
        return textStyle(16, QFont::Medium, p.textSecondary);
    }, this));
    if (!detail.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(centred(detail, [](const AppPalette &p) {
            return textStyle(14, QFont::Normal, p.textTertiary);
        }, this));
    }
    // Without a callback there is no button, and retryButton() returns null.
    if (onRetry) {
        column->addSpacing(20);
        m_button = new CorvanaButton(QStringLiteral("重新加载"), std::move(onRetry), CorvanaButtonVariant::primary,
                                     CorvanaButtonSize::small, this);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// The button is created whether or not onRetry holds a callback, so retryButton() is never null
// after construction, in contrast to ErrorState.
RetryErrorView::RetryErrorView(const QString &title, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(IconButton::mark(Glyph::cloudOff, 40, &AppPalette::textTertiary, this), 0, Qt::AlignHCenter);
    column->addWidget(centred(title, [](const AppPalette &p) { return textStyle(15, QFont::Medium, p.textPrimary); },
                              this));
    column->addWidget(centred(QStringLiteral("请检查网络后重试"), [](const AppPalette &p) {
        return textStyle(13, QFont::Normal, p.textSecondary);
    }, this));
    // Filled: the secondary look has neither fill nor border and read as plain text.
    m_button = new CorvanaButton(QStringLiteral("重试"), std::move(onRetry), CorvanaButtonVariant::primary,
                                 CorvanaButtonSize::small, this);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch();
}

ErrorCard::ErrorCard(QString title, QString message, std::function<void()> onReload,
                     std::function<void()> onReport, bool compact, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(title);
    // The row is filled before the form is chosen, since both forms use it. It has no parent here;
    // adding it to a layout installed on a widget later gives the buttons their parent.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // Together with the stretch at the end this centres the buttons in the full form; the compact
    // form has only the end stretch and keeps them at the leading edge.
    if (!compact)
        buttons->addStretch(1);
    if (onReload) {
        m_reload = new CorvanaButton(QStringLiteral("重新加载"), std::move(onReload), CorvanaButtonVariant::primary,
                                     CorvanaButtonSize::medium);
        m_reload->setIcon(glyphIcon(Glyph::refresh));
        buttons->addWidget(m_reload);
        // Added only along with the reload button, so a lone report button is not pushed off
        // centre.
        buttons->addSpacing(12);
    }
    m_report = new CorvanaButton(QStringLiteral("报告此问题"), std::move(onReport), CorvanaButtonVariant::ghost,
                                 CorvanaButtonSize::medium);
    buttons->addWidget(m_report);
    buttons->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (compact) {
        outer->addWidget(new InlineInfoBar(title, message, InfoBarSeverity::error, this));
        outer->addSpacing(12);
        outer->addLayout(buttons);
        // Everything below belongs to the full form; the row already sits in the outer layout here
        // and must not be added to a second one.
        return;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Icon and circle share one role and differ in alpha alone, full for the icon and 0.15 for the
    // circle, so they change colour together with the palette.
    column->addWidget(new RoleIcon(glyphIcon(Glyph::errorOutline), 32, &AppPalette::danger, 1.0, 64,
                                   &AppPalette::danger, 0.15),
                      0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(centred(title, [](const AppPalette &p) {
        return textStyle(20, QFont::DemiBold, p.textPrimary);
    }, body));
    column->addSpacing(8);
    column->addWidget(centred(message, [](const AppPalette &p) {
        return textStyle(14, QFont::Normal, p.textSecondary);
    }, body));
    column->addSpacing(24);
    column->addLayout(buttons);
    auto *card = new CorvanaCard(body, CorvanaCardVariant::defaultCard, {}, false, this);
    card->setInnerSpace(QMargins(24, 24, 24, 24));
    outer->addStretch(1);
    // The alignment lets the card keep its preferred width instead of being stretched across the
    // view.
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

} // namespace corvana

#include "moc_empty_state.cpp"
