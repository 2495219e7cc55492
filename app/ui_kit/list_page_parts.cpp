/*
 * Provides building blocks for list pages: a stack of loading, rows, error and added views, a
 * pager with two arrows, and the end of a bar with a busy ring and an add button. None of them
 * tracks the state of the page. The owner picks the view with showView, and setRows replaces the
 * rows without switching to them. It also tells the pager its position and which arrows work,
 * while a tap on an arrow runs the owner's callback.
 */
#include "app/ui_kit/list_page_parts.h"

#include "app/ui_kit/busy_ring.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/empty_state.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/page_blocks.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace corvana {

ListStateStack::ListStateStack(const QString &errorTitle, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_loading(centredBusyView(this))
    , m_rows(verticalScrollArea(this))
    , m_error(new RetryErrorView(errorTitle, std::move(onRetry), this))
{
    // The first widget added to a QStackedLayout becomes the current one, so a new stack starts on
    // the loading view.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_rows);
    m_stack->addWidget(m_error);
}

void ListStateStack::addView(QWidget *view)
{
    m_stack->addWidget(view);
}

void ListStateStack::showView(QWidget *view)
{
    // The view must already be in the stack, through the constructor or addView; QStackedLayout
    // does not switch to an unknown widget.
    m_stack->setCurrentWidget(view);
}

QWidget *ListStateStack::shownView() const
{
    return m_stack->currentWidget();
}

QWidget *ListStateStack::rowsView() const
{
    return m_rows;
}

QWidget *ListStateStack::errorView() const
{
    return m_error;
}

CorvanaButton *ListStateStack::retryButton() const
{
    return m_error->retryButton();
}

// Builds a fresh container on each call. The scroll area deletes the previous one when it takes
// the new, so pointers to earlier row widgets must not be kept.
void ListStateStack::setRows(const QString &objectName, const std::function<void(QWidget *, QVBoxLayout *)> &fill)
{
    auto *rows = new QWidget;
    rows->setObjectName(objectName);
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(8);
    fill(rows, list);
    // Added after the rows, the stretch takes the spare height and keeps a short list at the top.
    list->addStretch();
    m_rows->setWidget(rows);
}

ListPager::ListPager(QColor AppPalette::*arrowRole, std::function<void()> onPrevious, std::function<void()> onNext,
                     QWidget *parent)
    : QWidget(parent)
    , m_onPrevious(std::move(onPrevious))
    , m_onNext(std::move(onNext))
    , m_previous(new IconButton(Glyph::chevronLeft, 20, arrowRole, this))
    , m_next(new IconButton(Glyph::chevronRight, 20, arrowRole, this))
    , m_text(new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(13, QFont::Normal, p.textSecondary); },
                             this))
{
    m_previous->setToolTip(QStringLiteral("上一页"));
    m_previous->setAccessibleName(QStringLiteral("上一页"));
    m_next->setToolTip(QStringLiteral("下一页"));
    m_next->setAccessibleName(QStringLiteral("下一页"));
    m_text->setObjectName(QStringLiteral("pagerText"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(m_previous);
    row->addWidget(m_text);
    row->addWidget(m_next);
    row->addStretch();
}

void ListPager::setPosition(qint64 offset, qint64 total, int pageSize)
{
    // Rounds up so that a partly filled last page counts: 41 items at 20 a page give 60 / 20 = 3
    // pages, and offset 20 is page 2. pageSize must not be zero.
    const qint64 pages = (total + pageSize - 1) / pageSize;
    m_text->setPlainText(QStringLiteral("第 %1 / %2 页  共 %3 条").arg(offset / pageSize + 1).arg(pages).arg(total));
}

// The callbacks stay stored in the pager and are only lent to the arrows, so a step switched off
// here can be switched on again later.
void ListPager::setSteps(bool canGoBack, bool canGoForward)
{
    // Without its action an arrow leaves the Tab order and shows no hand cursor.
    m_previous->setOnTap(canGoBack ? m_onPrevious : std::function<void()>());
    m_next->setOnTap(canGoForward ? m_onNext : std::function<void()>());
    m_previous->setEnabled(canGoBack);
    m_next->setEnabled(canGoForward);
}

// The stretch between the two widgets leaves the ring beside what the row already holds and pushes
// the button to the far end. The ring starts hidden, and the caller shows it through the returned
// pointer.
ListBarEnd addListBarEnd(QHBoxLayout *row, const QString &addLabel, std::function<void()> onAdd, QWidget *parent)
{
    ListBarEnd end;
    end.busy = new BusyRing(16, parent);
    end.busy->hide();
    row->addWidget(end.busy);
    row->addStretch();
    end.add = new CorvanaButton(addLabel, std::move(onAdd), CorvanaButtonVariant::primary, CorvanaButtonSize::small,
                                parent);
    end.add->setIcon(glyphIcon(Glyph::add));
    row->addWidget(end.add);
    return end;
}

} // namespace corvana

#include "moc_list_page_parts.cpp"
