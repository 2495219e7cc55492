/*
 * Paints and runs a card that asks one question: option tiles, a last tile that opens a free text
 * field, and a skip button. A tap on an option stores its index and starts a timer, and the answer
 * goes out when the timer fires; free text goes out on Enter or with the send button. State
 * changes go to m_selected, m_busy or m_answered first, then refresh() brings the widgets in line
 * with them. The tiles and the board behind them paint their boxes through paintClarifyBox, which
 * reuses cached pictures of the curved rows.
 */
#include "app/agent/workspace/cards/clarify_card.h"

#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/cards/card_parts.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QImage>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>

#include <cmath>

namespace corvana {

namespace {

constexpr int kClarifyTileInset = 10;
constexpr int kClarifyTileTop = 8;
// Also the least content height of a tile (see heightForWidth), so a short label never leaves the
// ring without room.
constexpr int kClarifyRing = 16;
// Where an option's texts start: after the ring and the gap behind it.
constexpr int kClarifyTextLeft = kClarifyTileInset + kClarifyRing + 10;

// Enter sends the free answer; Shift+Enter keeps a line break.
class ClarifyEnterFilter : public QObject
{
public:
    ClarifyEnterFilter(std::function<void()> submit, QObject *parent) : QObject(parent), m_submit(std::move(submit)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Key_Enter is the keypad's key. Only Shift is tested, so Ctrl+Enter sends as well.
            // Returning true keeps the key from the editor, so the sending Enter leaves no line
            // break in the text.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !(key->modifiers() & Qt::ShiftModifier)) {
                m_submit();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_submit;
};

} // namespace

// The rows holding the curves are copied from a picture of the box at a
// fixed height, the straight rows in between are filled as paintRoundedBox
// fills them (a solid fill costs less than a copy).
void paintClarifyBox(QPainter &p, const QRect &area, qreal inset, qreal radius, const QColor &fill, const QPen &pen)
{
    const qreal half = pen.widthF() / 2;
    // Rows at either end that can hold a curve, plus one to spare. A tile passes inset 0.4, radius
    // 6 and a 0.8 pen: 0.4 + 6 + 0.4 = 6.8, rounded up to 7, so caps is 8 and the picture is 17
    // rows tall. The board gets 0.5 + 10 + 0.5 = 11, so 12 and 25.
    const int caps = int(std::ceil(inset + radius + half)) + 1;
    const int w = area.width();
    const int h = area.height();
    const QRectF box = QRectF(area).adjusted(inset, inset, -inset, -inset);
    // In a box lower than the picture the two caps could overlap, so it is painted whole. So is a
    // box under a transformed painter, where copied rows need not land on whole pixels, and one
    // with a dashed pen, whose pattern runs along the whole outline and cannot be cut at a row.
    if (h < 2 * caps + 1 || !p.worldTransform().isIdentity() || pen.style() != Qt::SolidLine) {
        paintRoundedBox(p, box, radius, fill, pen);
        return;
    }
    const int tall = 2 * caps + 1;
    // The key holds the width but not the height, so boxes of one width and style share a picture
    // however tall they are. Anything else that changes the picture must be part of the key, or a
    // box would be given the picture of another.
    const QString key = QStringLiteral("box %1 %2 %3 %4 %5 %6")
                            .arg(w)
                            .arg(inset)
                            .arg(radius)
                            .arg(fill.rgba())
                            .arg(pen.color().rgba())
                            .arg(pen.widthF());
    const QImage picture = cardPictureFor(p, key, QSize(w, tall), [&](QPainter &painter) {
        paintRoundedBox(painter, QRectF(0, 0, w, tall).adjusted(inset, inset, -inset, -inset), radius, fill, pen);
    });
    if (picture.isNull()) {
        paintRoundedBox(p, box, radius, fill, pen);
        return;
    }
    const qreal ratio = picture.devicePixelRatio();
    // The target is in logical units and the source in the picture's device pixels, so only the
    // source is scaled. At ratio 2, copying 8 rows from row 9 reads 16 pixel rows starting at
    // pixel row 18.
    const auto copyRows = [&](int from, int count, int to) {
        p.drawImage(QRectF(area.left(), area.top() + to, w, count), picture,
                    QRectF(0, from * ratio, w * ratio, count * ratio));
    };
    copyRows(0, caps, 0);
    // The three bands have to meet without overlapping: the fills passed in are translucent, and a
    // row painted twice would come out more opaque. With caps 8 and h 40 they are rows 0 to 7, 8
    // to 31 and 32 to 39. The middle row of the picture is never copied.
    paintRoundedBoxSides(p, box, fill, pen, area.top() + caps, area.top() + h - caps);
    copyRows(tall - caps, caps, h - caps);
}

namespace {

// Used for texts with line breaks, where the advance of the whole string would not be the width of
// a line. The huge layout width keeps the result from being limited by the space given.
int textWidthOnOneLine(const QString &text, const QFont &font)
{
    CardTextLines once(text);
    once.layout(font, QWIDGETSIZE_MAX / 2, 1);
    return once.naturalWidth() + 1;
}

// A tile text's width on one line, + 1 (as its hint takes it).
int clarifyHintWidth(const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return 0;
    // Unbroken, the text is its only line.
    return text.contains(QLatin1Char('\n')) ? textWidthOnOneLine(text, font)
                                             : QFontMetrics(font).horizontalAdvance(text) + 1;
}

// The width from which breaking a tile text keeps it whole (the line
// breaker's own measure as well); -1 for a text of several lines.
int clarifyOneLineFrom(const QString &text, const QFont &font)
{
    if (text.isEmpty() || text.contains(QLatin1Char('\n')))
        return -1;
    return cardOneLineWidth(text, font).from;
}

// One choice: a tappable box painted from the palette with its selection,
// its ring and its texts (no widget inside it).
class ClarifyTile : public Clickable
{
public:
    // A missing subtitle becomes an empty text, which is what the measuring and painting below
    // test for. The option's value is not kept here: the card answers from its own list, by index.
    ClarifyTile(const ClarifyOption &option, std::function<void()> onTap, QWidget *parent)
        : Clickable(std::move(onTap), parent), m_label(option.label), m_subtitle(option.subtitle.value_or(QString()))
    {
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Only repaints. The label's weight changes too, so the caller has to follow with
    // updateGeometry(), as refresh() does, or the layout may keep a height measured for the other
    // weight.
    void setSelected(bool selected)
    {
        if (m_selected == selected)
            return;
        m_selected = selected;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QString label() const { return m_label.text(); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        const int textWidth = width - kClarifyTextLeft - kClarifyTileInset;
        // The bold selection can wrap otherwise: measured as drawn now.
        int height = layoutLabel(textWidth);
        if (!m_subtitle.text().isEmpty())
            height += 2 + layoutSubtitle(textWidth);
        // The ring sets a floor under the texts. A label 20 high with a subtitle 15 high makes 20
        // + 2 + 15 = 37 and a tile of 53; a lone label 14 high counts as 16 and makes 32.
        // paintEvent places the texts by the same numbers, so both must change together.
        return 2 * kClarifyTileTop + qMax(kClarifyRing, height);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Computed once and kept; -1 means not yet. Measuring the label at weight 600 whatever the
        // selection keeps the preferred width steady when a tile is tapped, while the height is
        // worked out on each call.
        if (m_hintWidth < 0) {
            // The bold selection is the wider one.
            m_hintWidth = clarifyHintWidth(m_label.text(), textStyle(14, 600, {}).font);
            if (!m_subtitle.text().isEmpty())
                m_hintWidth = qMax(m_hintWidth, clarifyHintWidth(m_subtitle.text(), subtitleFont()));
            m_hintWidth += kClarifyTextLeft + kClarifyTileInset;
        }
        return {m_hintWidth, heightForWidth(m_hintWidth)};
    }
    // As a wrapped label: its texts on one line (the layout asks the height
    // for the width it gives).
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, heightForWidth(QWIDGETSIZE_MAX / 2)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        paintClarifyBox(p, rect(), 0.4, 6, m_selected ? withAlpha(palette.accent, 0.08) : withAlpha(palette.surfaceHover, 0.4),
                        QPen(m_selected ? withAlpha(palette.accent, 0.5) : palette.border, 0.8));
        // The key names what the ring's look depends on, the selection and the accent colour, so
        // tiles in the same state can share one picture.
        drawCardPicture(p, QPointF(kClarifyTileInset, kClarifyTileTop),
                        QStringLiteral("ring %1 %2").arg(int(m_selected)).arg(palette.accent.rgba()),
                        QSize(kClarifyRing, kClarifyRing), [&](QPainter &painter) {
                            RadioDot::paintRing(painter, QRectF(0, 0, kClarifyRing, kClarifyRing), m_selected, palette);
                        });
        const int textWidth = width() - kClarifyTextLeft - kClarifyTileInset;
        // The texts are laid out again before drawing because they hold the result of the last
        // layout call, which may have been a size query for another width.
        const int labelHeight = layoutLabel(textWidth);
        m_label.draw(p, QPointF(kClarifyTextLeft, kClarifyTileTop), palette.textPrimary);
        if (!m_subtitle.text().isEmpty()) {
            layoutSubtitle(textWidth);
            m_subtitle.draw(p, QPointF(kClarifyTextLeft, kClarifyTileTop + labelHeight + 2), palette.textSecondary);
        }
    }

private:
    [[nodiscard]] QFont labelFont() const { return textStyle(14, m_selected ? 600 : 400, QColor()).font; }
    [[nodiscard]] static QFont subtitleFont() { return textStyle(12, 400, QColor()).font; }

    // Layouts ask for many widths; from the one-line width up a text needs
    // no breaking.
    int layoutLabel(int textWidth) const
    {
        // Filled on first use, with one slot per weight, since the bold text needs another width
        // to stay on one line. A text with line breaks stores -1, which counts as filled, so it is
        // not measured again.
        std::optional<int> &from = m_labelFrom[m_selected ? 1 : 0];
        if (!from)
            from = clarifyOneLineFrom(m_label.text(), labelFont());
        m_label.setOneLineFrom(*from, -1);
        return m_label.layout(labelFont(), textWidth);
    }
    int layoutSubtitle(int textWidth) const
    {
        if (!m_subtitleFrom)
            m_subtitleFrom = clarifyOneLineFrom(m_subtitle.text(), subtitleFont());
        m_subtitle.setOneLineFrom(*m_subtitleFrom, -1);
        return m_subtitle.layout(subtitleFont(), textWidth, 1);
    }

    // Per weight (regular, bold selection).
    mutable std::optional<int> m_labelFrom[2];
    mutable std::optional<int> m_subtitleFrom;
    // Mutable because the size queries are const and yet leave their line breaks in these texts.
    mutable CardTextLines m_label;
    mutable CardTextLines m_subtitle;
    mutable int m_hintWidth = -1;
    bool m_selected = false;
};

// The card's box and its heading, painted under the parts it holds.
class ClarifyBoard : public QWidget
{
public:
    explicit ClarifyBoard(QWidget *parent = nullptr) : QWidget(parent) {}
    // Shared with the card's layout, which keeps kPad free at the edges and kHeading free at the
    // top. If painting and layout used different numbers, the heading would run under the first
    // part.
    static constexpr int kPad = 14;
    static constexpr int kHeading = 22;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        paintClarifyBox(p, rect(), 0.5, 10, withAlpha(palette.surface, 0.6), QPen(withAlpha(palette.accent, 0.25), 1));
        // The glyph sits at x 15 and y 14 + (22 - 16) / 2 = 17, centred in the heading's height.
        // The title starts at x 38 and ends 14 before the right edge, since 28 + 24 is taken off
        // the width.
        drawCardPicture(p, QPointF(kPad + 1, kPad + (kHeading - 16) / 2),
                        QStringLiteral("help %1").arg(palette.accent.rgba()), QSize(16, 16), [&](QPainter &painter) {
                            paintGlyph(painter, Glyph::helpOutline, QRectF(0, 0, 16, 16), palette.accent);
                        });
        const TextStyle title = textStyle(15, 600, palette.textPrimary);
        p.setFont(title.font);
        p.setPen(title.color);
        p.drawText(QRect(kPad + 18 + 6, kPad, width() - 2 * kPad - 24, kHeading), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("我想确认一下"));
    }
};

} // namespace

RadioDot::RadioDot(bool selected, QWidget *parent) : QWidget(parent), m_selected(selected)
{
    setFixedSize(16, 16);
    // Clicks pass through to the widget underneath, so the dot does not swallow a tap meant for
    // its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadioDot::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void RadioDot::paintRing(QPainter &p, const QRectF &box, bool selected, const AppPalette &palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke lies half on each side of its path, so the path moves in by half the stroke and the
    // outer edge stays on the box in both states. In a box of 16 the hole is 16 - 9 = 7 wide when
    // selected and 16 - 3 = 13 when not.
    const double stroke = selected ? 4.5 : 1.5;
    const double inset = stroke / 2;
    QPainterPath circle;
    circle.addEllipse(box.adjusted(inset, inset, -inset, -inset));
    // The stroker takes only the shape of the stroke from this pen. Its black is never drawn; the
    // colour comes from the fill below.
    QPainterPathStroker stroker(QPen(Qt::black, stroke));
    fillPathInCurveRows(p, stroker.createStroke(circle), selected ? palette.accent : withAlpha(palette.accent, 0.4));
    p.restore();
}

void RadioDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRing(p, QRectF(rect()), m_selected, AppPalette::of(this));
}

// Strings and objects may be mixed; entries of another type or without a label are dropped, and
// duplicates are kept. Indexes count the kept entries: the string A, the number 3 and an object
// with label B and value b give two options, and choosing B means index 1 and the answer b.
QList<ClarifyOption> ClarifyCard::parseOptions(const Json &json)
{
    QList<ClarifyOption> options;
    for (const Json &item : CardMap(json).list("options")) {
        ClarifyOption option;
        if (item.is_string()) {
            option.label = json::toQString(item.get<std::string>());
        } else if (item.is_object()) {
            const CardMap map(item);
            option.label = map.anyText("label");
            option.subtitle = map.optAnyText("subtitle");
            option.value = map.optAnyText("value");
        } else {
            continue;
        }
        if (!option.label.isEmpty())
            options.append(option);
    }
    return options;
}

// The board goes to the base class as its content, and the parts built below become the board's
// children. Uncapped, the limit is QWIDGETSIZE_MAX, which no widget can outgrow.
ClarifyCard::ClarifyCard(Json card, std::function<void(const QString &)> onAnswer, std::function<void()> onSkip,
                         bool capped, QWidget *parent)
    : CappedScroll(new ClarifyBoard(nullptr), capped ? kCappedHeight : QWIDGETSIZE_MAX, parent),
      m_card(std::move(card)),
      m_onAnswer(std::move(onAnswer)),
      m_onSkip(std::move(onSkip))
{
    setObjectName(QStringLiteral("clarify_card"));
    // Reads m_card because the parameter has already been moved from.
    m_options = parseOptions(m_card);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kAnswerDelayMs);
    // The state is checked again when the timer fires, since the host may have become busy or the
    // card may have been skipped after the tap.
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Only the last tap counts, and only while it is still the selection.
        if (m_pendingIndex >= 0 && m_selected == m_pendingIndex && accepts())
            answerOption(m_pendingIndex);
    });

    QWidget *frame = content();
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(ClarifyBoard::kPad, ClarifyBoard::kPad, ClarifyBoard::kPad, ClarifyBoard::kPad);
    column->setSpacing(0);
    // The heading the board paints.
    column->addSpacing(ClarifyBoard::kHeading);

    const QString message = CardMap(m_card).text("message").trimmed();
    if (!message.isEmpty()) {
        column->addSpacing(8);
        m_message = new CardTextView(message, [](const AppPalette &p) { return AppTextStyles::body(p); }, frame);
        m_message->setObjectName(QStringLiteral("clarify_message"));
        m_message->setLineHeight(1.5);
        column->addWidget(m_message);
    }

    if (!m_options.isEmpty()) {
        column->addSpacing(10);
        QList<ClarifyOption> shown = m_options;
        shown.append(ClarifyOption{QStringLiteral("不在列表里，我来补充"), std::nullopt, std::nullopt});
        for (int i = 0; i < shown.size(); ++i) {
            // The extra tile takes the index just past the options: with three options the tiles
            // are 0 to 3, and 3 is this one. selectOther() and refresh() count on that number, so
            // it has to stay the last tile.
            const bool other = i == m_options.size();
            auto *tile = new ClarifyTile(
                shown[i],
                [this, i, other] {
                    if (other)
                        selectOther();
                    else
                        selectOption(i);
                },
                frame);
            tile->setObjectName(other ? QStringLiteral("clarify_other") : QStringLiteral("clarify_option"));
            tile->setAccessibleName(shown[i].label);
            column->addWidget(tile);
            column->addSpacing(6);
            m_tiles.append(tile);
        }
    }

    column->addSpacing(8);
    m_skip = new CorvanaButton(QStringLiteral("跳过这次提问"), [this] { skip(); }, CorvanaButtonVariant::secondary,
                               CorvanaButtonSize::small, frame);
    column->addWidget(m_skip, 0, Qt::AlignRight);

    m_column = column;
    // Comes last because refresh() uses m_skip without a null check. The parts of the free row are
    // still null here and are checked there.
    refresh();
}

// Later calls find the row and return. As refresh() only hides it, a draft typed earlier is still
// there when the user goes to an option and back.
void ClarifyCard::ensureFreeRow()
{
    if (m_freeRow)
        return;
    // Made on first use: most questions are answered by a tap.
    QWidget *frame = m_column->parentWidget();
    m_freeRow = new QWidget(frame);
    auto *free = new QVBoxLayout(m_freeRow);
    free->setContentsMargins(0, 2, 0, 0);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    FormTextField::Options options;
    options.hint = QStringLiteral("例如：张明，XX公司副总");
    options.compact = true;
    options.minLines = 1;
    options.maxLines = 3;
    m_field = new FormTextField(std::move(options), m_freeRow);
    m_field->setObjectName(QStringLiteral("clarify_answer_field"));
    // The filter sits on the inner text edit, which receives the keys, and is owned by the field,
    // so it lives as long as the field does.
    if (QPlainTextEdit *edit = m_field->plainTextEdit())
        edit->installEventFilter(new ClarifyEnterFilter([this] { submitText(); }, m_field));
    line->addWidget(m_field, 1);
    m_send = new CorvanaButton(QStringLiteral("发送"), [this] { submitText(); }, CorvanaButtonVariant::primary,
                               CorvanaButtonSize::small, m_freeRow);
    line->addWidget(m_send, 0, Qt::AlignTop);
    free->addLayout(line);
    // Above the skip and the space before it.
    m_column->insertWidget(m_column->indexOf(m_skip) - 1, m_freeRow);
}

// Leaves the selection and a running timer alone. If the host is busy when the timer fires, that
// tap gives no answer and is not repeated later; the user can tap again once the flag is cleared.
void ClarifyCard::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    refresh();
}

// The callbacks are looked up when an answer or a skip happens, so a tap still waiting for its
// timer goes to the new one. Either may be empty; the card then counts as answered without telling
// anyone.
void ClarifyCard::setCallbacks(std::function<void(const QString &)> onAnswer, std::function<void()> onSkip)
{
    m_onAnswer = std::move(onAnswer);
    m_onSkip = std::move(onSkip);
}

void ClarifyCard::selectOption(int index)
{
    if (!accepts() || index < 0 || index >= m_options.size())
        return;
    m_selected = index;
    m_pendingIndex = index;
    // start() restarts a running timer. A tap on one option at 0 ms and on another at 150 ms gives
    // a single answer, the second, at about 350 ms.
    m_timer->start();
    refresh();
}

void ClarifyCard::selectOther()
{
    if (!accepts() || m_options.isEmpty())
        return;
    m_selected = int(m_options.size());
    // Withdraws an option tapped within the last 200 ms, so no answer is left pending while the
    // user types.
    m_pendingIndex = -1;
    m_timer->stop();
    ensureFreeRow();
    refresh();
    QPointer<ClarifyCard> self(this);
    // The focus waits for the next turn of the event loop, as the row has only just been made or
    // shown. By then a tap on an option may have hidden it again, hence the visibility check.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_field && self->m_field->isVisible())
            self->m_field->editor()->setFocus();
    });
}

// Expects an index inside m_options; the timer passes one that selectOption() has checked.
// m_answered is set before the callback runs, so a handler that calls back into the card cannot
// make it answer twice.
void ClarifyCard::answerOption(int index)
{
    m_answered = true;
    refresh();
    if (m_onAnswer)
        m_onAnswer(m_options[index].answer());
}

// Does nothing until the free row exists. Text of spaces only leaves the card open and puts the
// focus back in the field; otherwise the trimmed text is the answer.
void ClarifyCard::submitText()
{
    if (!accepts() || !m_field)
        return;
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        m_field->editor()->setFocus();
        return;
    }
    m_answered = true;
    refresh();
    if (m_onAnswer)
        m_onAnswer(text);
}

// Tests m_answered instead of accepts(), so skipping works while the host is busy. An option still
// waiting for its timer is given up.
void ClarifyCard::skip()
{
    if (m_answered)
        return;
    m_answered = true;
    m_timer->stop();
    refresh();
    if (m_onSkip)
        m_onSkip();
}

void ClarifyCard::refresh()
{
    // With nothing selected this is false, so the free row stays hidden until the last tile is
    // chosen.
    const bool other = m_selected && *m_selected == m_options.size();
    for (int i = 0; i < m_tiles.size(); ++i) {
        const bool selected = m_selected && *m_selected == i;
        // The list holds plain QWidget pointers because ClarifyTile is local to this source file.
        // The cast is valid as long as the constructor puts nothing but such tiles into it.
        auto *tile = static_cast<ClarifyTile *>(m_tiles[i]);
        tile->setEnabled(accepts());
        if (tile->isSelected() != selected) {
            tile->setSelected(selected);
            // The bold selection may wrap differently.
            tile->updateGeometry();
        }
    }
    if (m_freeRow)
        m_freeRow->setVisible(other);
    if (m_send) {
        m_send->setEnabled(accepts());
        m_send->setLoading(m_answered);
    }
    if (m_field)
        m_field->setEnabledField(accepts());
    // Follows m_answered alone, matching the test in skip().
    m_skip->setEnabled(!m_answered);
}

} // namespace corvana

#include "moc_clarify_card.cpp"
