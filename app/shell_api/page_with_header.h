#pragma once

class QWidget;

namespace corvana {

// A page that starts with a header of its own (back button, title, page
// actions): the shell opens notices below it instead of over its controls.
// Section pages and routed pages answer it.
class PageWithHeader
{
public:
    // From the page's top edge to the bottom of its header; 0 without one.
    [[nodiscard]] virtual int headerHeight() const = 0;

protected:
    ~PageWithHeader() = default;
};

// From the top of `page` to the bottom of `header`, a widget inside it: what a
// page answers for headerHeight().
[[nodiscard]] int headerBottomOf(const QWidget *header, const QWidget *page);

// The bottom of the header of `page`, or of the page it wraps, in `window`'s
// coordinates; 0 when it has none.
[[nodiscard]] int headerBottomIn(const QWidget *page, const QWidget *window);

} // namespace corvana
