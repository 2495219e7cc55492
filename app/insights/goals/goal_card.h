#pragma once

#include "app/insights/goals/goal.h"
#include "app/ui_kit/clickable.h"

#include <QPointer>

#include <functional>

namespace corvana {

class AnchoredMenu;
class IconButton;
struct AppPalette;
struct MenuEntry;

// What a card does with its goal; an empty handler leaves its action out
// (no archive handler: no "归档").
struct GoalCardHandlers
{
    std::function<void()> onTap{};
    std::function<void()> onEdit{};
    std::function<void()> onArchive{};
    std::function<void()> onDelete{};
};

// One goal, painted: title and priority badge, description, progress, the
// meta line and the "操作" menu. An archived goal ignores a tap; its menu works.
class GoalCard : public Clickable
{
    Q_OBJECT
public:
    GoalCard(Goal goal, GoalCardHandlers handlers, QWidget *parent = nullptr);

    [[nodiscard]] const Goal &goal() const { return m_goal; }
    [[nodiscard]] bool isOverdue() const;
    [[nodiscard]] QString metaLine() const;
    [[nodiscard]] QColor titleColor() const;
    [[nodiscard]] QColor borderColor() const;
    [[nodiscard]] qreal borderWidth() const;
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] QList<MenuEntry> menuEntries() const;
    [[nodiscard]] IconButton *menuButton() const { return m_menuButton; }
    AnchoredMenu *openMenu();
    // The 6-px bar's rectangle (track), for tests sampling its fill.
    [[nodiscard]] QRectF progressTrackRect() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout
    {
        QRectF title;
        QRectF badge;
        QRectF description;
        QStringList descriptionLines;
        QRectF progressText;
        QRectF track;
        QRectF meta;
        QRectF menu;
        int height = 0;
    };
    [[nodiscard]] Layout layoutFor(int width) const;
    void pick(const QVariant &value);

    Goal m_goal;
    GoalCardHandlers m_handlers;
    IconButton *m_menuButton = nullptr;
    QPointer<AnchoredMenu> m_menu;
};

} // namespace corvana
