#pragma once

#include "app/ui_kit/app_palette.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class CorvanaButton;
class IconButton;
class RetryErrorView;
class StyledLabel;

// The body of a page that lists records: the centred ring of a first load,
// the rows in a vertical scroll, the error with its retry, and the empty views
// the page adds. The page decides which one shows.
class ListStateStack : public QWidget
{
    Q_OBJECT
public:
    ListStateStack(const QString &errorTitle, std::function<void()> onRetry, QWidget *parent = nullptr);

    // A view of the page's own (nothing yet, nothing matches), built with this as its parent.
    void addView(QWidget *view);
    void showView(QWidget *view);
    // Rows on a fresh widget named `objectName`, then a stretch: rows added to
    // a shown widget would be laid out before they show, squeezed into the viewport.
    void setRows(const QString &objectName, const std::function<void(QWidget *rows, QVBoxLayout *list)> &fill);

    [[nodiscard]] QWidget *shownView() const;
    [[nodiscard]] QWidget *loadingView() const { return m_loading; }
    [[nodiscard]] QWidget *rowsView() const;
    [[nodiscard]] QWidget *errorView() const;
    [[nodiscard]] CorvanaButton *retryButton() const;

private:
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QScrollArea *m_rows;
    RetryErrorView *m_error;
};

// "‹ 第 2 / 5 页  共 230 条 ›" under a list read a page at a time.
class ListPager : public QWidget
{
    Q_OBJECT
public:
    ListPager(QColor AppPalette::*arrowRole, std::function<void()> onPrevious, std::function<void()> onNext,
              QWidget *parent = nullptr);

    // The text of the page that starts at `offset`.
    void setPosition(qint64 offset, qint64 total, int pageSize);
    void setSteps(bool canGoBack, bool canGoForward);

    [[nodiscard]] IconButton *previousButton() const { return m_previous; }
    [[nodiscard]] IconButton *nextButton() const { return m_next; }
    [[nodiscard]] StyledLabel *text() const { return m_text; }

private:
    std::function<void()> m_onPrevious;
    std::function<void()> m_onNext;
    IconButton *m_previous;
    IconButton *m_next;
    StyledLabel *m_text;
};

// The pager of `page`, whose arrows call its previousPage() and nextPage() while it lives.
template <typename Page>
[[nodiscard]] ListPager *pagerOf(Page *page, QColor AppPalette::*arrowRole)
{
    QPointer<Page> self(page);
    return new ListPager(arrowRole, [self] {
        if (self)
            self->previousPage();
    }, [self] {
        if (self)
            self->nextPage();
    }, page);
}

// The end of a list page's top row: the small ring of a reload that keeps
// the rows (hidden until then), a stretch, and the page's primary add button.
struct ListBarEnd
{
    BusyRing *busy = nullptr;
    CorvanaButton *add = nullptr;
};
[[nodiscard]] ListBarEnd addListBarEnd(QHBoxLayout *row, const QString &addLabel, std::function<void()> onAdd,
                                       QWidget *parent);

} // namespace corvana
