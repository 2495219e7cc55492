/*
 * Builds the form text field around one of two Qt editors, chosen once in the constructor: a
 * QLineEdit for one line or a QPlainTextEdit for several, with editor() hiding the difference.
 * Edits by the user arrive in onEdited, which cleans the text, refreshes the lines below the box
 * and then tells the listeners. InputFrame asks the field for its colours at each paint, so a
 * change of focus or error needs only an update() of the frame. Error text has two sources, one
 * set by the caller and one left by validate(), and error() decides which of them shows.
 */
#include "app/ui_kit/form_text_field.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/editor_box.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

#include <limits>

namespace corvana {

namespace {

// The obscuring character is "•" on every desktop style.
class BulletStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The style answers this hint with a Unicode code point. Other hints go on to the base
        // style, so the editor otherwise keeps the application's look.
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One instance serves the line editors of all fields and lives until the process ends.
// QWidget::setStyle does not take ownership, so no editor deletes it.
QStyle *bulletStyle()
{
    static BulletStyle *style = new BulletStyle;
    return style;
}

// The filled box with top corners rounded and only a bottom border.
class InputFrame : public QWidget
{
public:
    // The field is also the parent widget, so the raw back pointer stays valid while the frame is
    // being painted.
    InputFrame(FormTextField *field, bool bare) : QWidget(field), m_field(field), m_bare(bare) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_bare)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // The path runs clockwise from the bottom left. Each top corner is a quadratic curve
        // spanning 8 units with the corner itself as control point; the bottom corners stay
        // square.
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + 8);
        path.quadTo(r.left(), r.top(), r.left() + 8, r.top());
        path.lineTo(r.right() - 7, r.top());
        path.quadTo(r.right() + 1, r.top(), r.right() + 1, r.top() + 8);
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, m_field->frameFillColor());
        const int bw = m_field->frameBorderWidth();
        p.fillRect(QRectF(r.left(), r.bottom() + 1 - bw, r.width(), bw), m_field->frameBorderColor());
    }

private:
    FormTextField *m_field;
    bool m_bare;
};

// Without a colour group, setColor changes the active, inactive and disabled groups alike, so the
// box shows through a disabled editor too. Starting from the editor's own palette keeps its other
// roles.
void makeTransparent(QWidget *editor)
{
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    editor->setPalette(pal);
}

} // namespace

// The order matters: frame and editor first, then the labels below, because the three closing
// calls use all of them. The initial text is set before the change signal is connected, since
// onEdited ends up in refreshBelow, which needs m_below and m_counter.
FormTextField::FormTextField(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_options.label.isEmpty()) {
        m_label = new StyledLabel(m_options.label, [](const AppPalette &p) {
            return textStyle(13, QFont::Medium, p.textSecondary);
        }, this);
        column->addWidget(m_label);
        column->addSpacing(8);
    }
    m_frame = new InputFrame(this, m_options.bare);
    m_frameLayout = new QHBoxLayout(m_frame);
    const bool compact = m_options.compact;
    if (m_options.bare)
        m_frameLayout->setContentsMargins(0, 0, 0, 0);
    else if (compact)
        m_frameLayout->setContentsMargins(10, 5, 10, 5);
    else
        m_frameLayout->setContentsMargins(16, 14, 16, 14);
    m_frameLayout->setSpacing(8);
    if (m_options.prefix) {
        // A prefix changes only the left margin: 4 instead of 10 in a compact field, still 16 in a
        // normal one. The other three are read back from the layout.
        if (!m_options.bare)
            m_frameLayout->setContentsMargins(compact ? 4 : 16, m_frameLayout->contentsMargins().top(),
                                              m_frameLayout->contentsMargins().right(),
                                              m_frameLayout->contentsMargins().bottom());
        m_frameLayout->addWidget(m_options.prefix);
    }
    // Password mode is always exactly one line.
    const bool multi = !m_options.obscure && m_options.maxLines > 1;
    if (multi) {
        m_plain = new QPlainTextEdit(m_frame);
        m_plain->setFrameShape(QFrame::NoFrame);
        m_plain->setPlaceholderText(m_options.hint);
        m_plain->setPlainText(m_options.text);
        // Tab moves on to the next field, as in a line edit, instead of inserting a tab character.
        m_plain->setTabChangesFocus(true);
        m_plain->document()->setDocumentMargin(0);
        // The text wraps at the editor's width (Qt still counts the cursor past a
        // full line): a horizontal bar would only scroll by a pixel or two.
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(m_plain, &QPlainTextEdit::textChanged, this, &FormTextField::onEdited);
        m_frameLayout->addWidget(m_plain, 1);
    } else {
        m_line = new QLineEdit(m_frame);
        m_line->setFrame(false);
        m_line->setPlaceholderText(m_options.hint);
        // QLineEdit cuts at 32767 characters without a word; without a limit of
        // its own the field keeps every character and its form checks the length.
        m_line->setMaxLength(m_options.maxLength.value_or(std::numeric_limits<int>::max()));
        // Set after the limit, so an initial text that is too long is cut as well.
        m_line->setText(m_options.text);
        m_line->setStyle(bulletStyle());
        m_line->setEchoMode(m_options.obscure ? QLineEdit::Password : QLineEdit::Normal);
        m_line->setTextMargins(0, 0, 0, 0);
        // textEdited fires for edits by the user only, so a setText() on the line editor does not
        // pass through onEdited.
        connect(m_line, &QLineEdit::textEdited, this, &FormTextField::onEdited);
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted(m_line->text());
        });
        m_frameLayout->addWidget(m_line, 1);
    }
    editor()->installEventFilter(this);
    editor()->setAccessibleName(m_options.label.isEmpty() ? m_options.hint : m_options.label);
    focusEditorOnBoxPress(m_frame, editor());
    if (m_options.suffix)
        m_frameLayout->addWidget(m_options.suffix);
    column->addWidget(m_frame);

    auto *belowRow = new QHBoxLayout;
    belowRow->setContentsMargins(0, 4, 0, 0);
    // It starts without a style function; refreshBelow picks the error or the help colour before
    // the field is first shown.
    m_below = new StyledLabel(QString(), nullptr, this);
    m_below->setWordWrap(true);
    belowRow->addWidget(m_below, 1);
    m_counter = new StyledLabel(QString(), [](const AppPalette &p) {
        return textStyle(12, QFont::Normal, p.textTertiary);
    }, this);
    belowRow->addWidget(m_counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(belowRow);

    setEnabledField(m_options.enabled);
    applyTheme();
    refreshBelow();
}

// The constructor creates exactly one of the two editors and never swaps it, so a null m_line
// means that m_plain is set.
QWidget *FormTextField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_plain);
}

QString FormTextField::text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

// A plain-text editor also emits textChanged for changes made by code, so there the new text runs
// through onEdited with its length limit and callbacks. A line editor stays silent, and the
// refresh here updates its counter.
void FormTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
    refreshBelow();
}

void FormTextField::setError(const QString &error)
{
    m_options.error = error;
    refreshBelow();
}

void FormTextField::setHelpText(const QString &help)
{
    m_options.helpText = help;
    refreshBelow();
}

void FormTextField::setObscure(bool obscure)
{
    m_options.obscure = obscure;
    if (m_line)
        m_line->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

// The field disposes of its suffix: the old one is deleted once control returns to the event loop,
// so the new one must be a different widget. Null just removes it. Appending to the layout puts
// the suffix to the right of the editor.
void FormTextField::setSuffix(QWidget *suffix)
{
    if (m_options.suffix)
        m_options.suffix->deleteLater();
    m_options.suffix = suffix;
    if (suffix)
        m_frameLayout->addWidget(suffix);
}

void FormTextField::setEnabledField(bool enabled)
{
    m_options.enabled = enabled;
    editor()->setEnabled(enabled);
}

QString FormTextField::error() const
{
    // A set error wins; the validator's message shows only after validate().
    if (!m_options.error.isEmpty() || !m_options.validator)
        return m_options.error;
    return m_validationError;
}

QString FormTextField::belowText() const
{
    const QString err = error();
    return err.isEmpty() ? m_options.helpText : err;
}

// Counts UTF-16 units, the same measure by which onEdited cuts the text. With a limit of 20, the
// text "汉字" gives "2/20".
QString FormTextField::counterText() const
{
    if (!m_options.maxLength || !m_options.showCounter)
        return {};
    return QStringLiteral("%1/%2").arg(text().size()).arg(*m_options.maxLength);
}

// An error wins over focus, so a focused field with an error keeps the danger colour.
QColor FormTextField::frameBorderColor() const
{
    const AppPalette &p = AppPalette::of(this);
    if (!error().isEmpty())
        return p.danger;
    return m_focused ? p.accent : p.borderStrong;
}

int FormTextField::frameBorderWidth() const
{
    return (m_focused || !error().isEmpty()) ? 2 : 1;
}

QColor FormTextField::frameFillColor() const
{
    const AppPalette &p = AppPalette::of(this);
    return m_focused ? p.surfaceRaised : p.surfaceHover;
}

// A validator that returns nothing and one that returns an empty string both mean valid. The
// message is kept until the next call, and the result does not depend on an error set through
// setError().
bool FormTextField::validate()
{
    if (!m_options.validator)
        return true;
    m_validationError = m_options.validator(text()).value_or(QString());
    refreshBelow();
    return m_validationError.isEmpty();
}

void FormTextField::onEdited()
{
    // The tail of the whole text is dropped, wherever the new characters went in: with a limit of
    // 5, "abcdefg" becomes "abcde". Signals are blocked because setPlainText would enter onEdited
    // again, and the cursor is moved because setPlainText puts it back at the start.
    if (m_plain && m_options.maxLength && m_plain->toPlainText().size() > *m_options.maxLength) {
        QSignalBlocker block(m_plain);
        QString cut = m_plain->toPlainText().left(*m_options.maxLength);
        m_plain->setPlainText(cut);
        m_plain->moveCursor(QTextCursor::End);
    }
    if (m_line && !m_options.allowedCharacters.isEmpty()) {
        // Typing and pasting alike keep only the allowed characters.
        const QString typed = m_line->text();
        QString kept;
        kept.reserve(typed.size());
        int cursor = m_line->cursorPosition();
        for (qsizetype i = 0; i < typed.size(); ++i) {
            if (m_options.allowedCharacters.contains(typed.at(i)))
                kept.append(typed.at(i));
            else if (i < cursor)
                --cursor;
        }
        // The text is written back only when something was dropped, since setText also clears the
        // editor's undo history.
        if (kept != typed) {
            QSignalBlocker block(m_line);
            m_line->setText(kept);
            m_line->setCursorPosition(std::clamp<int>(cursor, 0, int(kept.size())));
        }
    }
    if (m_plain && m_options.minLines > 0)
        fitPlainHeight();
    refreshBelow();
    // Read after the cleaning above, and once, so the signal and the callback receive the same
    // final text.
    const QString current = text();
    Q_EMIT textChanged(current);
    if (m_options.onChanged)
        m_options.onChanged(current);
}

// Run this after any change of text, error or help. The frame is repainted as well, because its
// border colour and width depend on error().
void FormTextField::refreshBelow()
{
    const QString err = error();
    if (!err.isEmpty()) {
        m_below->setStyleFn([](const AppPalette &p) { return textStyle(12, QFont::Normal, p.danger); });
    } else {
        m_below->setStyleFn([](const AppPalette &p) { return textStyle(12, QFont::Normal, p.textTertiary); });
    }
    m_below->setPlainText(belowText());
    m_below->setVisible(!belowText().isEmpty());
    const QString counter = counterText();
    m_counter->setPlainText(counter);
    m_counter->setVisible(!counter.isEmpty());
    m_frame->update();
}

// The palette is read after applyTextStyle and again in makeTransparent, so each step builds on
// the one before it. A new font can change the line height, so a multi-line editor is measured
// again at the end.
void FormTextField::applyTheme()
{
    const AppPalette &p = AppPalette::of(this);
    const int size = m_options.compact ? 13 : 15;
    QWidget *ed = editor();
    applyTextStyle(ed, textStyle(size, QFont::Normal, p.textPrimary));
    QPalette pal = ed->palette();
    pal.setColor(QPalette::PlaceholderText, p.textTertiary);
    pal.setColor(QPalette::Highlight, withAlpha(p.accent, 0.35));
    pal.setColor(QPalette::HighlightedText, p.textPrimary);
    ed->setPalette(pal);
    makeTransparent(ed);
    if (m_plain) {
        makeTransparent(m_plain->viewport());
        fitPlainHeight();
    }
    m_frame->update();
}

void FormTextField::fitPlainHeight()
{
    // A line as the editor lays it out: Han characters come from a fallback
    // face that can stand taller than the font's own line spacing.
    QTextLayout sample(QStringLiteral("Ag汉字"), m_plain->font());
    sample.beginLayout();
    QTextLine line = sample.createLine();
    // A width this large keeps the sample on a single line.
    line.setLineWidth(QWIDGETSIZE_MAX);
    sample.endLayout();
    const int lineH = qMax(QFontMetrics(m_plain->font()).lineSpacing(), qCeil(line.height()));
    int lines = m_options.maxLines;
    // Without a usable minimum the height stays at maxLines. The test also ensures that the lower
    // bound of the clamp below is under the upper one, as std::clamp requires.
    if (m_options.minLines > 0 && m_options.minLines < m_options.maxLines) {
        // The editor lays its blocks out lazily, when painted: its document size
        // counts one line for a block not laid out yet. Lay them out to count.
        QAbstractTextDocumentLayout *layout = m_plain->document()->documentLayout();
        // Counting stops at maxLines, so a long text is not laid out in full just to find its
        // height.
        int used = 0;
        for (QTextBlock block = m_plain->document()->begin(); block.isValid() && used < m_options.maxLines;
             block = block.next()) {
            (void)layout->blockBoundingRect(block);
            used += qMax(1, block.layout()->lineCount());
        }
        lines = std::clamp(used, m_options.minLines, m_options.maxLines);
    }
    m_plain->setFixedHeight(lineH * lines + 4);
}

bool FormTextField::event(QEvent *event)
{
    // m_frame is null until the constructor has made it, so an earlier theme event is left to the
    // base class.
    if (isThemeEvent(event) && m_frame)
        applyTheme();
    return QWidget::event(event);
}

bool FormTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        m_frame->update();
    }
    // Only a new width counts. fitPlainHeight changes the height alone, so the resize it causes
    // does not queue another call.
    if (watched == m_plain && m_options.minLines > 0 && event->type() == QEvent::Resize
        && static_cast<QResizeEvent *>(event)->oldSize().width() != m_plain->width()) {
        // A new width wraps the text anew: count its lines once the editor has taken the width.
        QMetaObject::invokeMethod(this, &FormTextField::fitPlainHeight, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Autofocus acts on each show event, not just on the first one.
void FormTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_options.autofocus)
        editor()->setFocus(Qt::OtherFocusReason);
}

} // namespace corvana

#include "moc_form_text_field.cpp"
