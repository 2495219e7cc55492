#include "app/agent/workspace/cards/card_blocks.h"

#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace corvana::cards {

StyledLabel *styledText(const QString &text, int size, int weight, QColor AppPalette::*role, QWidget *parent)
{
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

std::optional<QString> anyText(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return json::textOf(*it);
}

Json listAt(const Json &object, const char *key)
{
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_array())
            return *it;
    }
    return Json::array();
}

Json mapAt(const Json &object, const char *key)
{
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_object())
            return *it;
    }
    return Json::object();
}

bool equalsTrue(const Json &object, const char *key)
{
    return json::boolAt(object, key) == std::optional<bool>(true);
}

bool hasValue(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

QScrollArea *bareScrollArea(QWidget *content, Qt::Orientation orientation, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    if (orientation == Qt::Horizontal) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return area;
}

} // namespace corvana::cards
