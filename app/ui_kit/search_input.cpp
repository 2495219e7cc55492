/*
 * Keeps a line edit, a text controller and a caller's callback in step. Typing, setText and clear
 * all change the line edit, whose textChanged runs onEdited to update the clear button, the
 * controller and the listeners, in that order. A change made on the controller enters the line
 * edit and then takes the same path, and equality checks on both sides end the loop.
 */
#include "app/ui_kit/search_input.h"

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/editor_box.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace corvana {

TextController::TextController(QString text, QObject *parent)
    : QObject(parent)
    , m_text(std::move(text))
{
}

void TextController::setText(const QString &text)
{
    // Stops the echo: the field writes back the text it just took from here, which is equal, so no
    // second signal goes out.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(text);
}

SearchInput::SearchInput(QString hint, int height, std::function<void(const QString &)> onChanged, bool autofocus,
                         QWidget *parent)
    : SearchInput(nullptr, std::move(hint), height, std::move(onChanged), autofocus, parent)
{
}

SearchInput::SearchInput(TextController *controller, QString hint, int height,
                         std::function<void(const QString &)> onChanged, bool autofocus, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_clear(new IconButton(Glyph::close, 16, &AppPalette::textSecondary, this))
    , m_controller(controller ? controller : new TextController({}, this))
    , m_onChanged(std::move(onChanged))
    , m_autofocus(autofocus)
{
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    // The left margin clears the glyph drawn in paintEvent: it starts at 12, is 18 wide and has a
    // gap of 8, so the text starts at 38.
    row->setContentsMargins(12 + 18 + 8, 0, 8, 0);
    row->setSpacing(4);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(hint);
    m_edit->setAccessibleName(hint);
    m_edit->installEventFilter(this);
    focusEditorOnBoxPress(this, m_edit);
    row->addWidget(m_edit, 1);
    m_clear->setHitSize(QSize(24, 24));
    m_clear->setAccessibleName(QStringLiteral("清除"));
    m_clear->setOnTap([this] { clear(); });
    m_clear->hide();
    row->addWidget(m_clear);
    // Set before onEdited is connected, so the initial text reaches neither the callback nor the
    // signal; the clear button's state is therefore set by hand.
    m_edit->setText(m_controller->text());
    m_clear->setVisible(!m_edit->text().isEmpty());
    // The connection ends with this field; the caller's controller lives on.
    connect(m_controller, &TextController::textChanged, this, [this](const QString &text) {
        if (m_edit->text() != text)
            m_edit->setText(text);
    });
    connect(m_edit, &QLineEdit::textChanged, this, &SearchInput::onEdited);
    applyTheme();
}

QString SearchInput::text() const
{
    return m_edit->text();
}

void SearchInput::setText(const QString &text)
{
    m_edit->setText(text);
}

void SearchInput::clear()
{
    m_edit->clear(); // textChanged reports ""
}

void SearchInput::onEdited(const QString &text)
{
    m_clear->setVisible(!text.isEmpty());
    // The QPointer turns null if the caller destroys the controller first; the field then works on
    // without it.
    if (m_controller)
        m_controller->setText(text);
    Q_EMIT textChanged(text);
    if (m_onChanged)
        m_onChanged(text);
}

void SearchInput::applyTheme()
{
    const AppPalette &p = AppPalette::of(this);
    applyTextStyle(m_edit, textStyle(14, QFont::Normal, p.textPrimary));
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::PlaceholderText, p.textTertiary);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, withAlpha(p.accent, 0.35));
    pal.setColor(QPalette::HighlightedText, p.textPrimary);
    m_edit->setPalette(pal);
}

bool SearchInput::event(QEvent *event)
{
    if (isThemeEvent(event))
        applyTheme();
    return QWidget::event(event);
}

bool SearchInput::eventFilter(QObject *watched, QEvent *event)
{
    // Keyboard focus sits on the line edit, not on this widget, so this filter is what repaints
    // the border when it changes.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void SearchInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autofocus)
        m_edit->setFocus(Qt::OtherFocusReason);
}

void SearchInput::paintEvent(QPaintEvent *)
{
    const AppPalette &p = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal bw = m_focused ? 2 : 1;
    // Half the pen width comes off each side to keep the stroke inside the widget: at height 36
    // with focus, the box is 34 high and its radius 17.
    const QRectF r = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    painter.setPen(QPen(m_focused ? p.accent : p.border, bw));
    painter.setBrush(p.surfaceRaised);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    paintGlyph(painter, Glyph::search, QRectF(12, (height() - 18) / 2.0, 18, 18), p.textSecondary);
}

} // namespace corvana

#include "moc_search_input.cpp"
