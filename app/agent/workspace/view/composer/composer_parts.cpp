/*
 * Supplies the working pieces of the message composer: a length limiter for its text field, the
 * focus frame, the send/stop button, the attachment chip and the slash menu. The widgets hold
 * little state and act through callbacks: a tap runs the std::function they were given, and the
 * owner then changes the content. The limiter listens to the field's document and writes back into
 * it when the text is too long, so it needs a guard against its own edits. Thumbnails are decoded
 * on a worker thread and handed back to the chip on the GUI thread. Colours come from the
 * AppPalette of the widget, mostly at paint time, so a palette change needs little more than a
 * repaint.
 */
#include "app/agent/workspace/view/composer/composer_parts.h"

#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/view/composer/composer_state.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

namespace corvana {

namespace {

// In logical pixels; multiplied by the device pixel ratio for decoding.
constexpr int kChipThumbSize = 28;

// Decoded at chip size straight from the file, so a photo never lands whole.
QImage composerThumbnail(const QString &path, qreal dpr)
{
    // Runs on a worker thread, so it sticks to QImage and leaves the QPixmap conversion to the
    // chip. A null result means the file could not be decoded.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Some formats cannot tell their size before decoding. The size is then invalid, the image is
    // read unscaled and the scaling further down does the whole reduction.
    const QSize full = reader.size();
    const int side = qRound(kChipThumbSize * dpr);
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(full.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Expanding covers the square and leaves an overhang on one axis, which is cut evenly from
    // both ends. At ratio 2 the side is 56: a 4000x3000 photo is read as 74x56, and the crop
    // starts at x = (74 - 56) / 2 = 9.
    if (image.width() != side || image.height() != side) {
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    QImage rounded(side, side, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 6 * dpr, 6 * dpr);
    p.setClipPath(clip);
    p.drawImage(0, 0, image);
    p.end();
    // Set only after painting, so the drawing above works in device pixels. From here a 56 pixel
    // image at ratio 2 counts as 28 logical pixels and fits the label.
    rounded.setDevicePixelRatio(dpr);
    return rounded;
}


} // namespace

Glyph attachmentGlyph(AttachmentType type)
{
    switch (type) {
    case AttachmentType::image:
        return Glyph::photo;
    case AttachmentType::spreadsheet:
        return Glyph::table;
    // Documents leave the switch and share the return below with values that match no case.
    case AttachmentType::document:
        break;
    }
    return Glyph::document;
}

// ---- length limit ----

ComposerLengthLimiter::ComposerLengthLimiter(QPlainTextEdit *field, int maxChars, std::function<void()> onLimit)
    : QObject(field), m_field(field), m_max(maxChars), m_onLimit(std::move(onLimit))
{
    // The starting text is taken as it is; even an overlong one is not cut until the document
    // changes.
    m_graphemes.setText(field->toPlainText());
    m_lastText = m_graphemes.text();
    connect(field->document(), &QTextDocument::contentsChanged, this, &ComposerLengthLimiter::onContentsChanged);
    connect(field, &QPlainTextEdit::cursorPositionChanged, this, &ComposerLengthLimiter::rememberCursor);
    connect(field, &QPlainTextEdit::selectionChanged, this, &ComposerLengthLimiter::rememberCursor);
}

// Notes the position and whether text is selected, for onContentsChanged to use when it must put
// text back. Cursor moves caused by the limiter's own rewriting are ignored; that method records
// the final position itself.
void ComposerLengthLimiter::rememberCursor()
{
    if (m_applying)
        return;
    const QTextCursor cursor = m_field->textCursor();
    m_lastCursor = cursor.position();
    m_lastHadSelection = cursor.hasSelection();
}

void ComposerLengthLimiter::onContentsChanged()
{
    if (m_applying)
        return;
    const QString proposed = m_field->toPlainText();
    // Must be read before setText replaces the counted text, as it is the length before this edit.
    const int before = m_graphemes.count();
    m_graphemes.setText(proposed);
    if (m_graphemes.count() <= m_max) {
        m_lastText = proposed;
        Q_EMIT changed();
        return;
    }
    // Typing on at the limit keeps the text; anything else is cut to the limit.
    const bool keepOld = before == m_max && !m_lastHadSelection;
    // With a limit of 2000, a character typed into a full field without a selection gives 2001 and
    // brings back the old text and cursor. Pasting 50 at 1990 gives 2040, and the first 2000 stay,
    // so a paste in the middle costs the tail of the text. The limit is counted by m_graphemes,
    // while cursor positions are QString indexes, hence the bound by limited.size().
    const QString limited = keepOld ? m_lastText : m_graphemes.left(m_max);
    const int cursorAt = keepOld ? m_lastCursor : qMin(m_field->textCursor().position(), int(limited.size()));
    // Replacing the text emits contentsChanged again from within this call; the flag makes both
    // slots return at once instead of recursing.
    m_applying = true;
    // Replacing through a cursor keeps the undo history, which setPlainText would clear, and the
    // edit block joins removal and insertion into one step.
    QTextCursor all(m_field->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(limited);
    all.endEditBlock();
    QTextCursor placed(m_field->document());
    placed.setPosition(qBound(0, cursorAt, int(limited.size())));
    m_field->setTextCursor(placed);
    m_applying = false;
    // The counter still holds the rejected text. Without this the next edit would see a wrong
    // previous length and miss the case of typing at the limit.
    m_graphemes.setText(limited);
    m_lastText = limited;
    rememberCursor();
    // Sent once text, cursor and count agree again, so listeners can read the new count; the limit
    // callback follows last.
    Q_EMIT changed();
    if (m_onLimit)
        m_onLimit();
}

// ---- frame ----

ComposerFrame::ComposerFrame(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_animation->setEasingCurve(motion::easeOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
}

// m_progress runs from 0 (plain) to 1 (focused) and is all that paintEvent needs to know. The
// animation starts from its current value, so losing focus halfway fades back from there without a
// jump.
void ComposerFrame::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    m_animation->stop();
    const int ms = motion::duration(200);
    // A zero duration means no animation, so the end state is set directly.
    if (ms == 0) {
        m_progress = focused ? 1 : 0;
        update();
        return;
    }
    m_animation->setDuration(ms);
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(focused ? 1.0 : 0.0);
    m_animation->start();
}

void ComposerFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void ComposerFrame::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 4 pixel inset leaves room for the glow, whose outermost ring is widened by 4.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (m_progress > 0) {
        // The glow: a few widening accent rings fading out.
        for (int i = 1; i <= 4; ++i) {
            QColor glow = palette.accent;
            // Fully focused, the opacity falls from 0.06 at the innermost ring to 0.06 * 1 / 4 =
            // 0.015 at the outermost.
            glow.setAlphaF(0.06 * m_progress * (5 - i) / 4.0);
            p.setPen(QPen(glow, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-i, -i, i, i), 14 + i, 14 + i);
        }
    }
    QColor focusBorder = palette.accent;
    focusBorder.setAlphaF(0.3);
    const QColor plain = palette.border;
    const qreal t = m_progress;
    // Blends all four channels linearly, alpha included, since the focused border is a translucent
    // accent. The pen grows with it from 1 to 1.5 pixels.
    const QColor border = QColor::fromRgbF(plain.redF() + (focusBorder.redF() - plain.redF()) * t,
                                           plain.greenF() + (focusBorder.greenF() - plain.greenF()) * t,
                                           plain.blueF() + (focusBorder.blueF() - plain.blueF()) * t,
                                           plain.alphaF() + (focusBorder.alphaF() - plain.alphaF()) * t);
    p.setBrush(palette.surface);
    p.setPen(QPen(border, 1.0 + 0.5 * t));
    p.drawRoundedRect(box, 14, 14);
}

// ---- send / stop ----

ComposerSendButton::ComposerSendButton(QWidget *parent)
    : Clickable({}, parent), m_fill(new ColorTween(200, this)), m_ring(new BusyRing(20, this))
{
    setFixedSize(32, 32);
    m_ring->setColorRole(&AppPalette::accent);
    // Centres the 20 pixel ring in the 32 pixel button: (32 - 20) / 2 = 6.
    m_ring->move(6, 6);
    m_ring->hide();
    m_fill->jumpTo(targetFill());
}

// Derives the colour from m_look and m_hasContent, so both must be set before it is called.
// Content matters only in the idle look.
QColor ComposerSendButton::targetFill() const
{
    const AppPalette &palette = AppPalette::of(this);
    switch (m_look) {
    case Look::blocked:
        return palette.border;
    case Look::idle:
        return m_hasContent ? palette.accent : palette.border;
    case Look::sending:
        return QColor(Qt::transparent);
    case Look::stop:
        return palette.danger;
    }
    return palette.border;
}

QColor ComposerSendButton::fillColor() const
{
    return m_fill->current();
}

// Can be called repeatedly with the same look: name and tooltip are touched only when they differ,
// and the fill animates only when look or content changed. The action is replaced on each call,
// because a new closure may carry new state under an unchanged look.
void ComposerSendButton::setLook(Look look, bool hasContent, const QString &tooltip, std::function<void()> action)
{
    const bool changed = look != m_look || hasContent != m_hasContent;
    m_look = look;
    m_hasContent = hasContent;
    const QString id = look == Look::stop ? QStringLiteral("agent_chat_stop") : QStringLiteral("agent_chat_send");
    if (objectName() != id) {
        setObjectName(id);
        setAccessibleName(id);
    }
    if (toolTip() != tooltip)
        setToolTip(tooltip);
    m_ring->setVisible(look == Look::sending);
    setAction(std::move(action));
    if (changed) {
        m_fill->animateTo(targetFill());
        update();
    }
}

void ComposerSendButton::changeEvent(QEvent *event)
{
    Clickable::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || isThemeEvent(event)) {
        // The tween holds a colour taken from the old palette, so it is computed again; jumping
        // avoids a fade between themes.
        m_fill->jumpTo(targetFill());
        update();
    }
}

void ComposerSendButton::paintEvent(QPaintEvent *)
{
    // The ring, a child widget, is the whole picture while sending; fill, glyph and focus ring are
    // left out.
    if (m_look == Look::sending)
        return;
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill->current());
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    const QRectF icon(8, 8, 16, 16);
    paintGlyph(p, m_look == Look::stop ? Glyph::stop : Glyph::arrowUp, icon, palette.onAccent);
    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        paintFocusRing(p, shape, this);
    }
}

// ---- attachment chip ----

ComposerAttachmentChip::ComposerAttachmentChip(const ChatAttachment &attachment, std::function<void()> onRemove,
                                               QWidget *parent)
    : QWidget(parent), m_id(attachment.id)
{
    setObjectName(QStringLiteral("agent_chat_attachment_chip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    // An image without a local path has nothing to decode and gets a type glyph like other files.
    // m_thumb therefore exists whenever startThumbnail runs.
    if (attachment.type == AttachmentType::image && attachment.path) {
        m_thumb = new QLabel(this);
        m_thumb->setFixedSize(kChipThumbSize, kChipThumbSize);
        row->addWidget(m_thumb);
        startThumbnail(*attachment.path);
    } else {
        m_kind = IconButton::mark(attachmentGlyph(attachment.type), 18, &AppPalette::textSecondary, this);
        row->addWidget(m_kind);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_name = new StyledLabel(attachmentChipName(attachment.name),
                             [](const AppPalette &p) { return textStyle(12, QFont::Medium, p.textPrimary); }, this);
    texts->addWidget(m_name);
    // An unknown size is shown as zero bytes.
    texts->addWidget(new StyledLabel(formatByteSize(attachment.size.value_or(0)),
                                     [](const AppPalette &p) { return textStyle(11, QFont::Normal, p.textTertiary); },
                                     this));
    row->addLayout(texts);
    m_close = new IconButton(Glyph::close, 14, &AppPalette::textTertiary, this);
    m_close->setHitSize(QSize(22, 22));
    m_close->setToolTip(QStringLiteral("移除"));
    m_close->setAccessibleName(QStringLiteral("移除附件"));
    // The chip does not remove itself; the callback leaves that to the owner.
    m_close->setOnTap(std::move(onRemove));
    row->addWidget(m_close);
}

QString ComposerAttachmentChip::nameText() const
{
    return m_name->text();
}

// Reads the pixel ratio here on the GUI thread, then decodes in the background. The watcher is a
// child of the chip: if the chip goes first, the handler no longer runs, while a decode already
// started finishes unheard.
void ComposerAttachmentChip::startThumbnail(const QString &path)
{
    const qreal dpr = devicePixelRatioF();
    auto *watcher = new QFutureWatcher<QImage>(this);
    QPointer<ComposerAttachmentChip> self(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [self, watcher] {
        watcher->deleteLater();
        if (!self)
            return;
        const QImage image = watcher->result();
        // On a failed decode the empty label gives way to a broken-image mark at index 0, the same
        // place in the row. The cast holds because the constructor installs a QHBoxLayout.
        if (image.isNull()) {
            self->m_thumb->hide();
            self->m_kind = IconButton::mark(Glyph::brokenImage, 18, &AppPalette::textTertiary, self);
            static_cast<QHBoxLayout *>(self->layout())->insertWidget(0, self->m_kind);
            return;
        }
        self->m_thumb->setPixmap(QPixmap::fromImage(image));
        self->m_thumbnailShown = true;
    });
    // Set after connecting, so even a decode that ends at once cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(&composerThumbnail, path, dpr));
}

void ComposerAttachmentChip::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.border, 1));
    p.setBrush(palette.surfaceRaised);
    // The half pixel inset puts the centre of the 1 pixel pen on pixel centres, which keeps the
    // straight edges sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- slash menu ----

SlashMenuRow::SlashMenuRow(const SlashCommandEntry &entry, std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent), m_entry(entry)
{
    setObjectName(QStringLiteral("agent_chat_slash_row"));
    setAccessibleName(QLatin1Char('/') + entry.commandKey);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SlashMenuRow::sizeHint() const
{
    return {240, 34};
}

void SlashMenuRow::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered() || showsFocusRing()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surfaceHover);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
    }
    const TextStyle iconStyle = textStyle(14, QFont::Normal, palette.textPrimary);
    p.setFont(iconStyle.font);
    p.setPen(iconStyle.color);
    const QRect iconRect(10, 0, 22, height());
    p.drawText(iconRect, Qt::AlignVCenter | Qt::AlignLeft, m_entry.icon.isEmpty() ? QStringLiteral("⚡") : m_entry.icon);
    const TextStyle command = textStyle(13, QFont::DemiBold, palette.textPrimary);
    p.setFont(command.font);
    p.setPen(command.color);
    const QString commandText = QLatin1Char('/') + m_entry.commandKey;
    // A few pixels over the advance: eliding at exactly the text's own width may cut it.
    const int commandWidth = qMin(QFontMetrics(command.font).horizontalAdvance(commandText) + 4, width() / 2);
    const QRect commandRect(36, 0, commandWidth, height());
    p.drawText(commandRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(command.font).elidedText(commandText, Qt::ElideRight, commandWidth));
    const TextStyle name = textStyle(12, QFont::Normal, palette.textTertiary);
    p.setFont(name.font);
    p.setPen(name.color);
    // The name gets what remains, with 10 pixels of space on both sides. In a row 240 wide with
    // the command at its cap of 120, commandRect.right() is 155, so the name starts at 165 and is
    // 65 wide. In a very narrow row the width stops at 0 instead of going negative.
    const QRect nameRect(commandRect.right() + 10, 0, qMax(0, width() - commandRect.right() - 20), height());
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(name.font).elidedText(m_entry.name, Qt::ElideRight, nameRect.width()));
    if (showsFocusRing()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
        paintFocusRing(p, shape, this);
    }
}

SlashMenu::SlashMenu(std::function<void(const SlashCommandEntry &)> onSelect, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("agent_chat_slash_menu"));
    setAccessibleName(objectName());
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(4, 4, 4, 4);
    m_rows->setSpacing(0);
}

void SlashMenu::setEntries(const QList<SlashCommandEntry> &entries)
{
    // takeAt passes the layout item to the caller, so it is deleted here. The row widget is only
    // scheduled for deletion, so that a rebuild set off by a row's own tap does not destroy the
    // row still handling it.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const SlashCommandEntry &entry : entries) {
        auto *row = new SlashMenuRow(entry, {}, this);
        // The entry is captured by copy, since the list passed in may be gone by the time of the
        // tap.
        row->setAction([this, entry] {
            if (m_onSelect)
                m_onSelect(entry);
        });
        m_rows->addWidget(row);
    }
}

// Walks the layout rather than the child widgets, so rows already taken out but still awaiting
// deletion are not listed.
QList<SlashMenuRow *> SlashMenu::rows() const
{
    QList<SlashMenuRow *> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *row = qobject_cast<SlashMenuRow *>(m_rows->itemAt(i)->widget()))
            out.append(row);
    return out;
}

void SlashMenu::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette.border, 1));
    p.setBrush(palette.surfaceRaised);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace corvana

#include "moc_composer_parts.cpp"
