#pragma once

#include "app/agent/workspace/view/conversation_frame.h"
#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"

#include <QString>

#include <optional>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace corvana {

class StyledLabel;

// The small pieces the chat cards are put together from: texts in the
// design system's styles, key readings of card maps and a bare scroll box.
namespace cards {

[[nodiscard]] StyledLabel *styledText(const QString &text, int size, int weight, QColor AppPalette::*role,
                                      QWidget *parent = nullptr);
[[nodiscard]] StyledLabel *sectionTitleText(const QString &text, QWidget *parent = nullptr); // 20, 600
[[nodiscard]] StyledLabel *bodyText(const QString &text, QWidget *parent = nullptr);         // 15, wraps
[[nodiscard]] StyledLabel *secondaryText(const QString &text, QWidget *parent = nullptr);    // 14, muted, wraps
[[nodiscard]] StyledLabel *captionText(const QString &text, QWidget *parent = nullptr);      // 12, muted
// A single centred secondary line.
[[nodiscard]] StyledLabel *emptyHint(const QString &text, QWidget *parent = nullptr);
// The column is set on `owner`; the pointer is for adding to it.
QVBoxLayout *plainColumn(QWidget *owner, int spacing = 0);

// A box painted by `painter` filling `owner`, with a column inside it at
// `padding`; `box` receives the box.
QVBoxLayout *framedColumn(QWidget *owner, ConversationFrame::Painter painter, int padding, QWidget **box = nullptr);

// "any → text": absent and null give none, anything else its text form.
[[nodiscard]] std::optional<QString> anyText(const Json &object, const char *key);
// The value as a list (empty for anything else) / as a map (empty object).
[[nodiscard]] Json listAt(const Json &object, const char *key);
[[nodiscard]] Json mapAt(const Json &object, const char *key);
[[nodiscard]] bool equalsTrue(const Json &object, const char *key);
[[nodiscard]] bool hasValue(const Json &object, const char *key);

// A scroll box without frame or background of its own.
[[nodiscard]] QScrollArea *bareScrollArea(QWidget *content, Qt::Orientation orientation, QWidget *parent = nullptr);

} // namespace cards
} // namespace corvana
