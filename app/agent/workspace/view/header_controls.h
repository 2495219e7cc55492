#pragma once

#include "app/agent/partners/autonomy_widgets.h"
#include "app/ui_kit/clickable.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

class CorvanaButton;
class DialogRoute;

// The header's information icon; a badge with the pending count above 0.
class ContextButton : public Clickable
{
    Q_OBJECT
public:
    explicit ContextButton(std::function<void()> onTap, QWidget *parent = nullptr);
    void setPendingCount(int count);
    [[nodiscard]] int pendingCount() const { return m_count; }
    [[nodiscard]] bool badgeShown() const { return m_count > 0; }
    [[nodiscard]] QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

// The header's folder chip with the session's file count; a tap toggles the files panel.
class SessionFilesChip : public Clickable
{
    Q_OBJECT
public:
    SessionFilesChip(std::function<void()> onTap, QWidget *parent = nullptr);
    void setCount(int count);
    [[nodiscard]] QString text() const { return QString::number(m_count); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

// The selector's compact flag and label width in a popover or toolbar.
struct SelectorFit
{
    bool compact = false;
    int labelWidth = 140;
};
[[nodiscard]] SelectorFit permissionSelectorFit(int windowWidth, std::optional<int> available);

// The context popover: a raised card at the window's top right over a clear
// barrier, holding the header chips (pending count, permission). A tap on
// the pending chip or a permission choice closes it first.
class ContextPopover : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        WorkspaceHeaderChips::State chips;
        std::function<QCoro::Task<>(AgentPermissionMode)> changePermission;
        std::function<void()> openPendingItems;
    };

    // Width of the card in a window `windowWidth` wide: min(W − 32, 860).
    [[nodiscard]] static int widthFor(int windowWidth);
    // Opens over the window of `context`; the route closes on a tap outside.
    static ContextPopover *open(QWidget *context, Inputs inputs);

    void setChipsState(WorkspaceHeaderChips::State state);
    [[nodiscard]] WorkspaceHeaderChips *chips() const { return m_chips; }
    [[nodiscard]] DialogRoute *route() const;
    ~ContextPopover() override;
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ContextPopover(Inputs inputs, QWidget *parent);
    QCoro::Task<> choose(AgentPermissionMode mode);
    void fitSelector();

    Inputs m_inputs;
    WorkspaceHeaderChips *m_chips;
    QPointer<DialogRoute> m_route;
};

} // namespace corvana
