/*
 * Builds the texts, columns and scroll boxes shared by the chat cards, and reads keys from card
 * maps. The text helpers all end in styledText and differ in size, weight, colour role, wrapping
 * and alignment; both column helpers rest on plainColumn. The key readings wrap the map in a
 * CardMap for a single call and keep no state.
 */
#include "app/agent/workspace/cards/card_blocks.h"

#include "app/agent/workspace/cards/card_map.h"

#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana::cards {

StyledLabel *styledText(const QString &text, int size, int weight, QColor AppPalette::*role, QWidget *parent)
{
    // The role is a pointer to a palette member, looked up in whatever palette the label passes
    // in, so no fixed colour is stored here.
    return new StyledLabel(text, [size, weight, role](const AppPalette &p) { return textStyle(size, weight, p.*role); },
                           parent);
}

StyledLabel *sectionTitleText(const QString &text, QWidget *parent)
{
    auto *label = styledText(text, 20, 600, &AppPalette::textPrimary, parent);
    label->setWordWrap(true);
    return label;
}

StyledLabel *bodyText(const QString &text, QWidget *parent)
{
    auto *label = styledText(text, 15, 400, &AppPalette::textPrimary, parent);
    label->setWordWrap(true);
    return label;
}

StyledLabel *secondaryText(const QString &text, QWidget *parent)
{
    auto *label = styledText(text, 14, 400, &AppPalette::textSecondary, parent);
    label->setWordWrap(true);
    return label;
}

StyledLabel *captionText(const QString &text, QWidget *parent)
{
    return styledText(text, 12, 400, &AppPalette::textSecondary, parent);
}

StyledLabel *emptyHint(const QString &text, QWidget *parent)
{
    auto *label = secondaryText(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("card_empty_hint"));
    return label;
}

QVBoxLayout *plainColumn(QWidget *owner, int spacing)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QVBoxLayout *framedColumn(QWidget *owner, ConversationFrame::Painter painter, int padding, QWidget **box)
{
    // Two nested columns: the outer one, without margins, makes the frame fill the owner, and the
    // inner one carries the padding. Callers add to the inner one.
    QVBoxLayout *outer = plainColumn(owner);
    auto *frame = new ConversationFrame(std::move(painter), owner);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    if (box)
        *box = frame;
    return column;
}

// The readings are CardMap's; these take any map (a card's "data" or one of its items).
std::optional<QString> anyText(const Json &object, const char *key)
{
    return CardMap(object).optAnyText(key);
}

Json listAt(const Json &object, const char *key)
{
    return CardMap(object).list(key);
}

Json mapAt(const Json &object, const char *key)
{
    return CardMap(object).map(key);
}

bool equalsTrue(const Json &object, const char *key)
{
    return CardMap(object).equals(key, Json(true));
}

bool hasValue(const Json &object, const char *key)
{
    // A value counts once it has a text form, so 0 or false is a value too; an absent or null key
    // is not.
    return CardMap(object).optAnyText(key).has_value();
}

QScrollArea *bareScrollArea(QWidget *content, Qt::Orientation orientation, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    // setWidget turns the content's autoFillBackground on, so this has to come after it, or the
    // content would paint its own background over the card.
    content->setAutoFillBackground(false);
    if (orientation == Qt::Horizontal) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // No sideways bar here: the content is resizable and follows the width of the viewport.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return area;
}

} // namespace corvana::cards
