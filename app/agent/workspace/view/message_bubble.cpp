/*
 * Draws one chat message as a bubble and updates it while an answer streams in. setInputs compares
 * new inputs with the old: a change of text or width that the existing widgets can take is applied
 * in place, while a change of structure goes through build, which replaces the body with a user
 * bubble, an answer, a card or a notice. Image attachments decode on a worker thread and share a
 * process-wide store keyed by path. Clicks on a failed user message reach eventFilter, which
 * schedules the retry. A separate frame hosts the confirm bar and hides when it has no content.
 */
#include "app/agent/workspace/view/message_bubble.h"

#include "app/agent/workspace/cards/card_hosts.h"
#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/view/composer/composer_parts.h"
#include "app/agent/workspace/view/conversation_frame.h"
#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/image_preview_dialog.h"
#include "app/ui_kit/markdown/markdown_parser.h"
#include "app/ui_kit/markdown/streaming_markdown.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace corvana {

namespace {

constexpr int kBubbleAvatar = 28;
constexpr int kImageBoxWidth = 200;
constexpr int kImageBoxHeight = 140;
// Twice the box width, so the picture keeps its detail on a screen with two device pixels per
// logical pixel.
constexpr int kImageDecodeWidth = 400;

// Decoded pictures by path; a null image marks a file that could not be read.
struct BubbleImageStore
{
    QHash<QString, QImage> decoded;
    QHash<QString, QFuture<QImage>> inFlight;
};

BubbleImageStore &bubbleImageStore()
{
    static BubbleImageStore store;
    return store;
}

// Runs on a pool thread, so it works on QImage rather than QPixmap. The height follows the fixed
// width of 400: 4000 x 3000 becomes 400 x 300. For 4000 x 5 the integer division gives 0, and the
// minimum of 1 keeps the target size valid. If the reader cannot tell the size in advance, the
// picture is read unscaled.
QImage decodeBubbleImage(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(QSize(kImageDecodeWidth, qMax(1, size.height() * kImageDecodeWidth / size.width())));
    return reader.read();
}

// Builds the name-and-size chip for attachments that are not shown as a picture, including images
// that failed to decode. The colour roles are captured as member pointers and looked up in the
// palette passed to each style function, so no fixed colour is stored. A missing size is formatted
// as zero bytes.
QWidget *makeBubbleFileChip(const ChatAttachment &attachment, bool userSide, Glyph glyph, QWidget *parent)
{
    auto *chip = new ConversationFrame(
        userSide ? ConversationFrame::rounded(8, &AppPalette::onAccent, 0.16)
                 : ConversationFrame::rounded(8, &AppPalette::surfaceRaised, 1.0, &AppPalette::border, 1.0),
        parent);
    chip->setObjectName(QStringLiteral("bubble_file_chip"));
    chip->setProperty("glyph", int(glyph));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(IconButton::mark(glyph, 16, userSide ? &AppPalette::onAccent : &AppPalette::accent, chip),
                   0, Qt::AlignTop);
    QColor AppPalette::*textRole = userSide ? &AppPalette::onAccent : &AppPalette::textPrimary;
    auto *name = new StyledLabel(attachment.name,
                                 [textRole](const AppPalette &p) { return textStyle(13, 500, p.*textRole); }, chip);
    name->setWordWrap(true);
    name->setObjectName(QStringLiteral("bubble_file_name"));
    row->addWidget(name, 1);
    QColor AppPalette::*sizeRole = userSide ? &AppPalette::onAccent : &AppPalette::textSecondary;
    auto *size = new StyledLabel(formatByteSize(attachment.size.value_or(0)),
                                 [sizeRole](const AppPalette &p) { return textStyle(11, 400, p.*sizeRole); }, chip);
    size->setObjectName(QStringLiteral("bubble_file_size"));
    row->addWidget(size, 0, Qt::AlignTop);
    return chip;
}

// The user's fill: the accent in a slight gradient, the corner towards the
// avatar left sharp.
void paintUserFill(QPainter &p, const AppPalette &palette, const QRectF &rect)
{
    constexpr double r = 12;
    QPainterPath path;
    // Each rounded corner is a quadratic curve with the rectangle's corner as its control point.
    // At the bottom right the two edges simply meet, next to the avatar that buildUser aligns to
    // the bottom.
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - r, rect.top());
    path.quadTo(rect.right(), rect.top(), rect.right(), rect.top() + r);
    path.lineTo(rect.right(), rect.bottom());
    path.lineTo(rect.left() + r, rect.bottom());
    path.quadTo(rect.left(), rect.bottom(), rect.left(), rect.bottom() - r);
    path.lineTo(rect.left(), rect.top() + r);
    path.quadTo(rect.left(), rect.top(), rect.left() + r, rect.top());
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, palette.accent);
    gradient.setColorAt(1, palette.accentStrong);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPath(path);
}

} // namespace

QString formatHourMinute(const DateTime &at)
{
    // Converted to local time first; each part is padded to two digits, so five past nine reads
    // 09:05.
    const QTime time = at.toLocal().time();
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

MarkdownStyleSheet answerMarkdownStyleSheet()
{
    MarkdownStyleSheet sheet;
    sheet.bodyPixelSize = 15; // the primary answer style
    sheet.headingPixelSizes[1] = 20;
    sheet.headingPixelSizes[2] = 15;
    return sheet;
}

// ---- image ----

BubbleImage::BubbleImage(const ChatAttachment &attachment, bool userSide, QWidget *parent)
    : QWidget(parent), m_attachment(attachment), m_userSide(userSide)
{
    setObjectName(QStringLiteral("bubble_image"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("点击查看大图"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString path = attachment.path.value_or(QString());
    BubbleImageStore &store = bubbleImageStore();
    // A path decoded earlier settles inside the constructor, so settled fires before a caller can
    // connect; the size hint is then already the final one.
    if (const auto found = store.decoded.constFind(path); found != store.decoded.constEnd()) {
        take(*found);
        return;
    }
    auto flight = store.inFlight.constFind(path);
    // The iterator is read before the insert below, which can invalidate it. If the bubble is
    // destroyed before the decode ends, its handler never runs and the future stays in the map;
    // the next bubble for that path picks it up, finished or not, and moves the result into
    // decoded.
    QFuture<QImage> future = flight != store.inFlight.constEnd() ? *flight : QtConcurrent::run(decodeBubbleImage, path);
    store.inFlight.insert(path, future);
    // Connected before setFuture, so the end of the decode cannot be missed. When several bubbles
    // share one future, each handler stores the same image again, which changes nothing.
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this, path] {
        const QImage image = m_watcher.result();
        BubbleImageStore &s = bubbleImageStore();
        s.decoded.insert(path, image);
        s.inFlight.remove(path);
        take(image);
    });
    m_watcher.setFuture(future);
}

// Runs once per bubble, with the decoded image or a null one. A null image turns the widget into a
// plain holder for a file chip: the new layout supplies the size hint, and the policy changes from
// Fixed so that the parent layout may resize it.
void BubbleImage::take(const QImage &image)
{
    if (image.isNull()) {
        m_broken = true;
        unsetCursor();
        setToolTip(QString());
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(makeBubbleFileChip(m_attachment, m_userSide, Glyph::brokenImage, this));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    } else {
        m_image = image;
    }
    updateGeometry();
    update();
    Q_EMIT settled();
}

QSize BubbleImage::sizeHint() const
{
    if (m_broken)
        return QWidget::sizeHint();
    if (m_image.isNull())
        return {kImageBoxWidth, kImageBoxHeight};
    // Fits the picture into 200 x 140 with its ratio kept: 400 x 300 is limited by the height and
    // gives 186 x 140, 400 x 100 by the width and gives 200 x 50.
    return m_image.size().scaled(kImageBoxWidth, kImageBoxHeight, Qt::KeepAspectRatio);
}

void BubbleImage::paintEvent(QPaintEvent *)
{
    if (m_broken)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    if (m_image.isNull()) {
        p.fillRect(rect(), withAlpha(AppPalette::of(this).surfaceRaised, 0.8));
        return;
    }
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, m_image);
}

void BubbleImage::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must land inside the widget, so a press dragged off the picture opens nothing.
    // The preview gets the file path, not the reduced copy painted here.
    if (!m_broken && !m_image.isNull() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showImagePreview(this, m_attachment.path.value_or(QString()));
    QWidget::mouseReleaseEvent(event);
}

// ---- bubble ----

MessageBubble::MessageBubble(MessageBubbleInputs inputs, QWidget *parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("message_bubble"));
    // The bubble and its plain boxes paint nothing: an answer growing with the
    // stream repaints only the strip it gained, not all of it in view.
    setAttribute(Qt::WA_StaticContents);
    // The layout must exist before build, which adds the body to it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

MessageBubble::Form MessageBubble::formOf(const ChatMessage &message)
{
    switch (message.type) {
    case ChatMessageType::userText:
    case ChatMessageType::userImage:
    case ChatMessageType::userDocument:
        return Form::user;
    case ChatMessageType::card:
        // A card message without a JSON object falls back to the answer form, so build can
        // dereference the card in the card form.
        return message.card && message.card->is_object() ? Form::card : Form::answer;
    case ChatMessageType::brief:
    case ChatMessageType::plan:
    case ChatMessageType::actionRequest:
    case ChatMessageType::system:
        return Form::notice;
    default:
        return Form::answer;
    }
}

// Compares what the structure depends on and leaves the wording of the text out, so it is also
// true when nothing changed. Text and retryInput count by presence: text that appears or
// disappears changes which widgets exist. A new ChatMessage field that affects the widgets needs a
// term here, or setInputs would keep outdated ones.
bool MessageBubble::onlyTextChanged(const ChatMessage &next) const
{
    const ChatMessage &m = m_inputs.message;
    return next.id == m.id && next.type == m.type && next.status == m.status && next.attachments == m.attachments
        && next.card == m.card && next.confidence == m.confidence && next.forceManual == m.forceManual
        && next.typewriter == m.typewriter && next.timestamp == m.timestamp
        && next.retryInput.has_value() == m.retryInput.has_value() && next.text.has_value() == m.text.has_value();
}

void MessageBubble::setInputs(MessageBubbleInputs inputs)
{
    // std::function has no equality between two callbacks, so retry is compared by presence, which
    // decides whether the bubble is clickable. eventFilter reads the stored function at click time
    // and so uses the newest one.
    const bool sameFrame = onlyTextChanged(inputs.message) && inputs.showActions == m_inputs.showActions
        && bool(inputs.retry) == bool(m_inputs.retry) && inputs.running == m_inputs.running;
    const bool sameText = inputs.message.text == m_inputs.message.text;
    if (sameFrame && sameText && inputs.maxWidth != m_inputs.maxWidth && m_cardView) {
        // A card takes a new width in place (a scroll bar came or went): built
        // again it would cost a second build and lose its own state.
        m_cardView->setMaxWidth(inputs.maxWidth);
        m_inputs = std::move(inputs);
        applyMaxWidth();
        return;
    }
    // A card lays itself out for its width; the other forms only cap theirs.
    const bool widthInPlace = inputs.maxWidth == m_inputs.maxWidth || m_form != Form::card;
    // Text can change in place only where there is a markdown view; in a user or notice bubble new
    // text leads to build. The content is pushed before the move, which takes it out of inputs,
    // and widthChanged is worked out while m_inputs still holds the old width.
    if (sameFrame && widthInPlace && (sameText || m_markdown)) {
        if (!sameText)
            m_markdown->setContent(inputs.message.text.value_or(QString()), inputs.message.typewriter);
        const bool widthChanged = inputs.maxWidth != m_inputs.maxWidth;
        m_inputs = std::move(inputs);
        if (widthChanged)
            applyMaxWidth();
        return;
    }
    m_inputs = std::move(inputs);
    build();
}

void MessageBubble::applyMaxWidth()
{
    // A window resize reaches every built bubble: the caps move, the widgets stay.
    const int maxWidth = qMax(0, int(std::floor(m_inputs.maxWidth)));
    // The avatar and the gap of 8 come out of the cap: a limit of 600.7 becomes 600 and leaves 564
    // for the fill. buildUser uses the same sum, and the two must agree, or a resized bubble would
    // differ from a rebuilt one.
    if (m_fill)
        m_fill->setMaximumWidth(qMax(0, maxWidth - kBubbleAvatar - 8));
    if (m_answer)
        m_answer->setMaximumWidth(maxWidth);
    if (m_notice)
        m_notice->setMaximumWidth(maxWidth);
}

void MessageBubble::build()
{
    ++m_builds;
    if (m_body) {
        // A card's button may have asked for this rebuild: its frame goes after the event.
        m_body->hide();
        // The old body stays in the outer layout until it is deleted, but a hidden widget takes no
        // space there.
        m_body->deleteLater();
    }
    // These pointers lead into the old body. Clearing them also lets setInputs, applyMaxWidth and
    // eventFilter see which parts the new form has, since each form sets just its own.
    m_answer = nullptr;
    m_skillTag = nullptr;
    m_text = nullptr;
    m_markdown = nullptr;
    m_badge = nullptr;
    m_badgeLabel = nullptr;
    m_time = nullptr;
    m_ring = nullptr;
    m_errorIcon = nullptr;
    m_fill = nullptr;
    m_notice = nullptr;
    m_card = nullptr;
    m_cardView = nullptr;
    m_footer = nullptr;
    m_chips.clear();
    m_images.clear();

    m_body = new QWidget(this);
    m_body->setAttribute(Qt::WA_StaticContents);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_body);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_form = formOf(m_inputs.message);
    const ChatMessage &m = m_inputs.message;
    const int maxWidth = qMax(0, int(std::floor(m_inputs.maxWidth)));
    switch (m_form) {
    case Form::user:
        buildUser(column);
        break;
    case Form::answer:
        buildAnswer(column);
        break;
    case Form::card: {
        MessageCardInputs card;
        card.messageId = m.id;
        card.message = m;
        card.card = *m.card;
        card.maxWidth = m_inputs.maxWidth;
        card.busy = m_inputs.running;
        card.lastOfTurn = m_inputs.showActions;
        card.confirm = m_inputs.confirm;
        card.cancel = m_inputs.cancel;
        card.answer = m_inputs.sendText;
        card.dismiss = m_inputs.dismiss;
        card.retry = m_inputs.errorCardChoice;
        card.openTarget = m_inputs.openTarget;
        MessageCardView *view = buildMessageCard(card, m_body);
        m_cardView = view;
        m_card = view->card();
        m_footer = view->footer();
        column->addWidget(view, 0, Qt::AlignLeft);
        break;
    }
    case Form::notice: {
        auto *box = new ConversationFrame(ConversationFrame::rounded(8, &AppPalette::surfaceRaised, 0.6), m_body);
        box->setObjectName(QStringLiteral("bubble_notice"));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 6, 12, 6);
        auto *text = new StyledLabel(m.text.value_or(QString()),
                                     [](const AppPalette &p) { return AppTextStyles::caption(p); }, box);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setObjectName(QStringLiteral("bubble_notice_text"));
        m_text = text;
        inner->addWidget(text);
        box->setMaximumWidth(maxWidth);
        column->addWidget(box, 0, Qt::AlignHCenter);
        m_notice = box;
        break;
    }
    }
}

void MessageBubble::buildUser(QVBoxLayout *column)
{
    const ChatMessage &m = m_inputs.message;
    const int maxWidth = qMax(0, int(std::floor(m_inputs.maxWidth)));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto *fill = new ConversationFrame(paintUserFill, m_body);
    fill->setObjectName(QStringLiteral("bubble_user_fill"));
    fill->setMaximumWidth(qMax(0, maxWidth - kBubbleAvatar - 8));
    m_fill = fill;
    auto *inner = new QVBoxLayout(fill);
    inner->setContentsMargins(12, 8, 12, 6);
    inner->setSpacing(4);
    const QString text = m.text.value_or(QString());
    // Takes the word after a slash at the very start: "/translate hello" gives the tag 技能
    // translate, while "/ hello" or a leading space gives none. The full text, slash included, is
    // still shown below the tag.
    static const QRegularExpression skillWord(QStringLiteral("^/(\\S+)"));
    if (const auto match = skillWord.match(text); match.hasMatch()) {
        auto *tagRow = new QHBoxLayout;
        tagRow->setSpacing(4);
        tagRow->addWidget(IconButton::mark(Glyph::puzzle, 12, &AppPalette::onAccent, fill));
        m_skillTag = new StyledLabel(QStringLiteral("技能 ") + match.captured(1),
                                     [](const AppPalette &p) { return textStyle(11, 600, p.onAccent); }, fill);
        m_skillTag->setObjectName(QStringLiteral("bubble_skill_tag"));
        tagRow->addWidget(m_skillTag);
        tagRow->addStretch(1);
        inner->addLayout(tagRow);
    }
    if (m.text) {
        auto *label = new StyledLabel(text, [](const AppPalette &p) { return textStyle(14, 400, p.onAccent); }, fill);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setObjectName(QStringLiteral("bubble_user_text"));
        m_text = label;
        inner->addWidget(label);
    }
    addAttachments(inner, true);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    footer->addStretch(1);
    m_time = new StyledLabel(formatHourMinute(m.timestamp),
                             [](const AppPalette &p) { return textStyle(10, 400, withAlpha(p.onAccent, 0.75)); }, fill);
    m_time->setObjectName(QStringLiteral("bubble_time"));
    footer->addWidget(m_time);
    // The mark needs no later update: a status change makes onlyTextChanged false, and the bubble
    // is built again.
    if (m.status == MessageStatus::sending) {
        m_ring = new BusyRing(10, fill);
        m_ring->setColorRole(&AppPalette::onAccent);
        footer->addWidget(m_ring);
    } else if (m.status == MessageStatus::error) {
        m_errorIcon = IconButton::mark(Glyph::errorOutline, 12, &AppPalette::danger, fill);
        m_errorIcon->setObjectName(QStringLiteral("bubble_error_icon"));
        footer->addWidget(m_errorIcon);
    }
    inner->addLayout(footer);
    if (m.status == MessageStatus::error && m_inputs.retry) {
        fill->setCursor(Qt::PointingHandCursor);
        fill->setToolTip(QStringLiteral("发送失败，点击重试"));
        // The filter goes on the label as well, because the label handles the mouse for text
        // selection and clicks on the text land there first. It is installed just for the error
        // state with a retry callback, the pair eventFilter checks again.
        fill->installEventFilter(this);
        if (m_text)
            m_text->installEventFilter(this);
    }
    row->addWidget(fill);
    auto *avatar = new ConversationFrame(
        [](QPainter &p, const AppPalette &palette, const QRectF &rect) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.accentTint);
            p.drawEllipse(rect);
            paintGlyph(p, Glyph::person, rect.adjusted(6, 6, -6, -6), palette.accent);
        },
        m_body);
    avatar->setFixedSize(kBubbleAvatar, kBubbleAvatar);
    row->addWidget(avatar, 0, Qt::AlignBottom);
    column->addLayout(row);
}

void MessageBubble::buildAnswer(QVBoxLayout *column)
{
    const ChatMessage &m = m_inputs.message;
    const int maxWidth = qMax(0, int(std::floor(m_inputs.maxWidth)));
    auto *answer = new QWidget(m_body);
    answer->setObjectName(QStringLiteral("bubble_answer"));
    answer->setAttribute(Qt::WA_StaticContents);
    answer->setMaximumWidth(maxWidth);
    m_answer = answer;
    auto *inner = new QVBoxLayout(answer);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(6);
    // At 0.85 and above there is no badge, even with forceManual set. Below it, forceManual or a
    // value under 0.5 gives the danger badge, the rest the warning: 0.62 shows 置信度一般 (62%), 0.42
    // shows 低置信度 (42%) in either case. The raw value is compared, so 0.847 still gets a badge,
    // which reads 85%.
    if (m.confidence && *m.confidence < 0.85) {
        const bool low = m.forceManual || *m.confidence < 0.5;
        QColor AppPalette::*role = low ? &AppPalette::danger : &AppPalette::warning;
        auto *badge = new ConversationFrame(ConversationFrame::rounded(6, role, 0.1, role, 0.35), answer);
        badge->setObjectName(QStringLiteral("bubble_confidence_badge"));
        auto *line = new QHBoxLayout(badge);
        line->setContentsMargins(8, 3, 8, 3);
        line->setSpacing(4);
        line->addWidget(IconButton::mark(low ? Glyph::errorOutline : Glyph::warning, 12, role, badge));
        const QString text = (low ? QStringLiteral("低置信度") : QStringLiteral("置信度一般")) + QStringLiteral(" (")
            + QString::number(qRound(*m.confidence * 100)) + QStringLiteral("%)");
        m_badgeLabel = new StyledLabel(text, [role](const AppPalette &p) { return textStyle(11, 500, p.*role); }, badge);
        line->addWidget(m_badgeLabel);
        m_badge = badge;
        inner->addWidget(badge, 0, Qt::AlignLeft);
    }
    // A message with no text at all gets no markdown view; when text appears later, the presence
    // check in onlyTextChanged leads to a rebuild that creates it.
    if (m.text && !m.text->isEmpty()) {
        m_markdown = new StreamingMarkdown(answer);
        m_markdown->setObjectName(QStringLiteral("bubble_answer_markdown"));
        m_markdown->setMarkdownStyleSheet(answerMarkdownStyleSheet());
        m_markdown->setContent(*m.text, m.typewriter);
        inner->addWidget(m_markdown);
    } else if (m.text) {
        // An answer that starts empty grows into the markdown in place.
        m_markdown = new StreamingMarkdown(answer);
        m_markdown->setObjectName(QStringLiteral("bubble_answer_markdown"));
        m_markdown->setMarkdownStyleSheet(answerMarkdownStyleSheet());
        m_markdown->setContent(QString(), m.typewriter);
        inner->addWidget(m_markdown);
    }
    addAttachments(inner, false);
    if (m_inputs.showActions) {
        m_footer = new ReplyFooter(m, answer);
        inner->addWidget(m_footer);
    }
    // Full width up to its maximum (an aligned label would not wrap), in a row:
    // a column asks its items' heights at its own width, past their maximum,
    // and an answer that wraps once more at its cap would be cut at the bottom.
    // The stretch takes the width left past the cap, or the row would centre the answer.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(answer, 1);
    row->addStretch(0);
    column->addLayout(row);
}

// The column must already be installed on a widget, since its parentWidget becomes the parent of
// what is added here; both callers create it that way. An image without a path has nothing to
// decode and is shown as a chip.
void MessageBubble::addAttachments(QVBoxLayout *column, bool userSide)
{
    for (const ChatAttachment &attachment : m_inputs.message.attachments) {
        if (attachment.type == AttachmentType::image && attachment.path && !attachment.path->isEmpty()) {
            auto *image = new BubbleImage(attachment, userSide, column->parentWidget());
            m_images.append(image);
            column->addWidget(image, 0, userSide ? Qt::AlignRight : Qt::AlignLeft);
            continue;
        }
        QWidget *chip = makeBubbleFileChip(attachment, userSide, attachmentGlyph(attachment.type),
                                           column->parentWidget());
        m_chips.append(chip);
        column->addWidget(chip);
    }
}

QString MessageBubble::badgeText() const
{
    return m_badgeLabel ? m_badgeLabel->text() : QString();
}

bool MessageBubble::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_inputs.retry
        && m_inputs.message.status == MessageStatus::error) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release that leaves text selected in the label is not taken as a click, so the failed
        // text can be copied without resending it.
        const bool selecting = watched == m_text && m_text && m_text->hasSelectedText();
        // The timer holds its own copy of the callback, since a rebuild may replace m_inputs. With
        // the bubble as its context, the retry is dropped if the bubble is deleted first.
        if (mouse->button() == Qt::LeftButton && !selecting) {
            // After the click: the resend rebuilds this bubble.
            QTimer::singleShot(0, this, [retry = m_inputs.retry] { retry(); });
            // On the fill the event stops here; the label still gets its release, so it can finish
            // its own mouse handling.
            return watched != m_text;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- confirm bar ----

ConfirmBarFrame::ConfirmBarFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("agent_confirm_bar"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 8, 16, 8);
    // As tall as its content: the conversation above takes what is left.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    hide();
}

void ConfirmBarFrame::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    // The bar owns its content: addWidget reparents the new widget, and the old one is deleted
    // later, so a button inside it can lead to this call. A caller must not reuse a widget it has
    // replaced. Null leaves the bar empty and hidden.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_layout->addWidget(content);
    setVisible(content != nullptr);
}

void ConfirmBarFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppPalette &palette = AppPalette::of(this);
    p.fillRect(rect(), palette.surface);
    // The separator line towards the conversation, painted after the surface so that the fill does
    // not cover it.
    p.fillRect(QRect(0, 0, width(), 1), palette.border);
}

} // namespace corvana

#include "moc_message_bubble.cpp"
