/*
 * Declares the widget that shows the goals held by a GoalListState and passes user actions on to
 * it. The page keeps no goals of its own: render() reads the state after each change and selects
 * the view, and tests or callers can look at the parts through the getters.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class GoalCard;
class GoalListState;
class PageFrame;
class PullToRefresh;
class ToggleChip;

// The "/goals" page: "我的目标" with the back arrow, the filter chips, one
// card per goal and the floating "新目标" button.
class GoalsPage : public QWidget
{
    Q_OBJECT
public:
    explicit GoalsPage(std::function<void()> onBack = {}, QWidget *parent = nullptr);

    [[nodiscard]] GoalListState *state() const { return m_state; }
    [[nodiscard]] PageFrame *frame() const { return m_frame; }
    [[nodiscard]] CorvanaButton *createButton() const { return m_create; }
    [[nodiscard]] QList<ToggleChip *> filterChips() const { return m_chips; }
    // Cards of the current box only; a later render replaces them, so the pointers should not be
    // kept.
    [[nodiscard]] QList<GoalCard *> cards() const;
    [[nodiscard]] QScrollArea *list() const { return m_scroll; }
    [[nodiscard]] PullToRefresh *pullToRefresh() const { return m_pull; }
    // The view shown now: "loading", "error", "empty" or "list".
    [[nodiscard]] QString shownView() const;
    [[nodiscard]] CorvanaButton *retryButton() const { return m_retry; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void rebuildList();
    void placeCreateButton();
    void reload();

    // Created with the page as its QObject parent, which deletes it.
    GoalListState *m_state;
    PageFrame *m_frame = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    CorvanaButton *m_retry = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    // Null until the first list is drawn, then replaced by each rebuildList().
    QWidget *m_cardsBox = nullptr;
    QList<ToggleChip *> m_chips;
    CorvanaButton *m_create = nullptr;
    PullToRefresh *m_pull = nullptr;
    bool m_started = false;
    // Set by rebuildList() and meaningful only while the scroll view is shown.
    bool m_empty = false;
};

} // namespace corvana
