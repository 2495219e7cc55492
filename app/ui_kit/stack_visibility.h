#pragma once

class QWidget;

namespace corvana {

// Whether `widget` lies in the shown child of the nearest stack above it (a
// QStackedWidget or a widget laid out by a QStackedLayout: main-window
// sections, navigator routes). True when no stack encloses it; false when the
// stack shows no child.
[[nodiscard]] bool isInShownStackChild(const QWidget *widget);

} // namespace corvana
