#include "app/agent/workspace/cards/clarify_card.h"

#include "app/agent/workspace/cards/card_map.h"
#include "app/agent/workspace/cards/card_parts.h"
#include "app/agent/workspace/view/conversation_frame.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana {

namespace {

StyledLabel::StyleFn clarifyOptionStyle(bool selected)
{
    return [selected](const AppPalette &p) { return textStyle(14, selected ? 600 : 400, p.textPrimary); };
}

constexpr int kClarifyTileInset = 10;
constexpr int kClarifyTileTop = 8;
constexpr int kClarifyRing = 16;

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

// One choice: a tappable box painted from the palette with its selection,
// its radio ring painted in place (one widget less per option).
class ClarifyTile : public Clickable
{
public:
    ClarifyTile(std::function<void()> onTap, QWidget *parent) : Clickable(std::move(onTap), parent)
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    [[nodiscard]] bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppPalette &palette = AppPalette::of(this);
        const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        p.setPen(QPen(m_selected ? withAlpha(palette.accent, 0.5) : palette.border, 0.8));
        p.setBrush(m_selected ? withAlpha(palette.accent, 0.08) : withAlpha(palette.surfaceHover, 0.4));
        p.drawRoundedRect(box, 6, 6);
        RadioDot::paintRing(p, QRectF(kClarifyTileInset, kClarifyTileTop, kClarifyRing, kClarifyRing), m_selected,
                            palette);
    }

private:
    bool m_selected = false;
};

} // namespace

RadioDot::RadioDot(bool selected, QWidget *parent) : QWidget(parent), m_selected(selected)
{
    setFixedSize(16, 16);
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
    const double stroke = selected ? 4.5 : 1.5;
    p.setPen(QPen(selected ? palette.accent : withAlpha(palette.accent, 0.4), stroke));
    p.setBrush(Qt::NoBrush);
    const double inset = stroke / 2;
    p.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    p.restore();
}

void RadioDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRing(p, QRectF(rect()), m_selected, AppPalette::of(this));
}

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

ClarifyCard::ClarifyCard(Json card, std::function<void(const QString &)> onAnswer, std::function<void()> onSkip,
                         bool capped, QWidget *parent)
    : QWidget(parent), m_card(std::move(card)), m_onAnswer(std::move(onAnswer)), m_onSkip(std::move(onSkip))
{
    setObjectName(QStringLiteral("clarify_card"));
    m_options = parseOptions(m_card);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kAnswerDelayMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Only the last tap counts, and only while it is still the selection.
        if (m_pendingIndex >= 0 && m_selected == m_pendingIndex && accepts())
            answerOption(m_pendingIndex);
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new ConversationFrame(
        ConversationFrame::rounded(10, &AppPalette::surface, 0.6, &AppPalette::accent, 0.25), nullptr);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(IconButton::mark(Glyph::helpOutline, 16, &AppPalette::accent, frame));
    header->addWidget(new StyledLabel(QStringLiteral("我想确认一下"),
                                      [](const AppPalette &p) { return textStyle(15, 600, p.textPrimary); }, frame));
    header->addStretch(1);
    column->addLayout(header);

    const QString message = CardMap(m_card).text("message").trimmed();
    if (!message.isEmpty()) {
        column->addSpacing(8);
        m_message = new StyledLabel(message, [](const AppPalette &p) { return AppTextStyles::body(p); }, frame);
        m_message->setObjectName(QStringLiteral("clarify_message"));
        m_message->setLineHeight(1.5);
        m_message->setWordWrap(true);
        column->addWidget(m_message);
    }

    if (!m_options.isEmpty()) {
        column->addSpacing(10);
        QList<ClarifyOption> shown = m_options;
        shown.append(ClarifyOption{QStringLiteral("不在列表里，我来补充"), std::nullopt, std::nullopt});
        for (int i = 0; i < shown.size(); ++i) {
            const bool other = i == m_options.size();
            auto *tile = new ClarifyTile(
                [this, i, other] {
                    if (other)
                        selectOther();
                    else
                        selectOption(i);
                },
                frame);
            tile->setObjectName(other ? QStringLiteral("clarify_other") : QStringLiteral("clarify_option"));
            tile->setAccessibleName(shown[i].label);
            auto *row = new QHBoxLayout(tile);
            row->setContentsMargins(kClarifyTileInset, kClarifyTileTop, kClarifyTileInset, kClarifyTileTop);
            row->setSpacing(0);
            // The ring the tile paints, and the gap after it.
            row->addSpacing(kClarifyRing + 10);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *label = new StyledLabel(shown[i].label, clarifyOptionStyle(false), tile);
            label->setWordWrap(true);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
            if (shown[i].subtitle && !shown[i].subtitle->isEmpty()) {
                auto *subtitle = new StyledLabel(*shown[i].subtitle,
                                                 [](const AppPalette &p) { return textStyle(12, 400, p.textSecondary); },
                                                 tile);
                subtitle->setMaxLines(1);
                subtitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
                texts->addWidget(subtitle);
            }
            row->addLayout(texts, 1);
            column->addWidget(tile);
            column->addSpacing(6);
            m_tiles.append(tile);
            m_labels.append(label);
        }
    }

    column->addSpacing(8);
    m_skip = new CorvanaButton(QStringLiteral("跳过这次提问"), [this] { skip(); }, CorvanaButtonVariant::secondary,
                               CorvanaButtonSize::small, frame);
    column->addWidget(m_skip, 0, Qt::AlignRight);

    m_column = column;
    if (capped)
        outer->addWidget(new CappedScroll(frame, kCappedHeight, this));
    else
        outer->addWidget(frame);
    refresh();
}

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

void ClarifyCard::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    refresh();
}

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
    m_timer->start();
    refresh();
}

void ClarifyCard::selectOther()
{
    if (!accepts() || m_options.isEmpty())
        return;
    m_selected = int(m_options.size());
    m_pendingIndex = -1;
    m_timer->stop();
    ensureFreeRow();
    refresh();
    QPointer<ClarifyCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_field && self->m_field->isVisible())
            self->m_field->editor()->setFocus();
    });
}

void ClarifyCard::answerOption(int index)
{
    m_answered = true;
    refresh();
    if (m_onAnswer)
        m_onAnswer(m_options[index].answer());
}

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
    const bool other = m_selected && *m_selected == m_options.size();
    for (int i = 0; i < m_tiles.size(); ++i) {
        const bool selected = m_selected && *m_selected == i;
        auto *tile = static_cast<ClarifyTile *>(m_tiles[i]);
        tile->setEnabled(accepts());
        if (tile->isSelected() != selected) {
            tile->setSelected(selected);
            m_labels[i]->setStyleFn(clarifyOptionStyle(selected));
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
    m_skip->setEnabled(!m_answered);
}

} // namespace corvana

#include "moc_clarify_card.cpp"
