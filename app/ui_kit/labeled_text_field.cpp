/*
 * Builds a caption above a bordered box that holds a single-line or a multi-line editor. The
 * constructor sets just one of m_line and m_plain, and editor, text and setText choose between
 * them by testing m_line. An event filter on the editor keeps m_focused current, and the frame
 * derives its border from that flag when it repaints. applyTheme sets the editor's colours and
 * font, at construction and again on theme events.
 */
#include "app/ui_kit/labeled_text_field.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/editor_box.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/theme_provider.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Asks the field for border colour and width at each paint and stores neither, so a focus change
// needs no more than an update() of the frame. The field is also its parent, which keeps m_field
// valid while the frame is shown.
class BorderedFrame : public QWidget
{
public:
    explicit BorderedFrame(LabeledTextField *field) : QWidget(field), m_field(field) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = m_field->borderWidth();
        QPainterPath shape;
        // Inset by half the pen width, 0.5 at rest and 0.75 when focused, so the whole stroke
        // stays inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 6, 6);
        const AppPalette &palette = AppPalette::of(this);
        p.fillPath(shape, palette.surfaceRaised);
        p.setPen(QPen(m_field->borderColor(), w));
        p.drawPath(shape);
    }

private:
    LabeledTextField *m_field;
};

} // namespace

LabeledTextField::LabeledTextField(QString label, QString hint, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_hint(std::move(hint))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);
    m_label = new StyledLabel(label, [](const AppPalette &p) { return textStyle(12, 600, p.textPrimary); }, this);
    column->addWidget(m_label);
    m_frame = new BorderedFrame(this);
    auto *inner = new QHBoxLayout(m_frame);
    inner->setContentsMargins(10, 8, 10, 8);
    if (maxLines > 1) {
        m_plain = new QPlainTextEdit(m_frame);
        m_plain->setFrameShape(QFrame::NoFrame);
        m_plain->setPlaceholderText(m_hint);
        // Tab moves on to the next input of the form instead of inserting a tab character.
        m_plain->setTabChangesFocus(true);
        m_plain->document()->setDocumentMargin(0);
        // Must use the same text style as applyTheme gives the editor, or the fixed height no
        // longer fits maxLines. With a line spacing of 17, three lines give 17 * 3 + 2 = 53.
        const int line = QFontMetrics(textStyle(13, 400, Qt::black).font).lineSpacing();
        m_plain->setFixedHeight(line * maxLines + 2);
        // This signal of QPlainTextEdit carries no text, unlike that of QLineEdit, so the text is
        // read here before it is passed on.
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT textChanged(text()); });
        inner->addWidget(m_plain);
    } else {
        m_line = new QLineEdit(m_frame);
        m_line->setFrame(false);
        m_line->setPlaceholderText(m_hint);
        m_line->setTextMargins(0, 0, 0, 0);
        connect(m_line, &QLineEdit::textChanged, this, &LabeledTextField::textChanged);
        inner->addWidget(m_line);
    }
    // From here on editor() is valid, since one of the two branches has created it.
    editor()->installEventFilter(this);
    editor()->setAccessibleName(label);
    focusEditorOnBoxPress(m_frame, editor());
    column->addWidget(m_frame);
    applyTheme();
}

QWidget *LabeledTextField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_plain);
}

QString LabeledTextField::text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void LabeledTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
}

QString LabeledTextField::labelText() const
{
    return m_label->plainText();
}

QColor LabeledTextField::borderColor() const
{
    const AppPalette &palette = AppPalette::of(this);
    return m_focused ? palette.accent : palette.border;
}

bool LabeledTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        m_frame->update();
    }
    // The event is only observed: the base result lets it go on to the editor, which still needs
    // it for its cursor.
    return QWidget::eventFilter(watched, event);
}

bool LabeledTextField::event(QEvent *event)
{
    if (isThemeEvent(event))
        applyTheme();
    return QWidget::event(event);
}

void LabeledTextField::applyTheme()
{
    const AppPalette &palette = AppPalette::of(this);
    QPalette pal = editor()->palette();
    // A transparent base lets the rounded fill painted by the frame show through the editor.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Text, palette.textPrimary);
    pal.setColor(QPalette::PlaceholderText, palette.textTertiary);
    editor()->setPalette(pal);
    editor()->setFont(textStyle(13, 400, palette.textPrimary).font);
    m_frame->update();
}

} // namespace corvana

#include "moc_labeled_text_field.cpp"
