#pragma once

#include "app/agent/partners/agent_settings.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/form_dropdown.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace corvana {

class BusyRing;
class ToggleSwitch;

// The two-way permission choice as a compact drop-down button (shield,
// label, arrow). Trust is effective at a trust level outside local mode and
// selectable only when the enterprise allows it.
class PermissionModeSelector : public Clickable
{
    Q_OBJECT
public:
    struct State
    {
        QString level = QStringLiteral("cautious");
        bool enabled = true;
        bool trustAllowed = true;
        bool localMode = false;
        bool compact = false;
        int labelWidth = 140;
    };

    PermissionModeSelector(State state, std::function<void(AgentPermissionMode)> onChange, QWidget *parent = nullptr);

    void setState(State state);
    [[nodiscard]] const State &state() const { return m_state; }
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString tip() const;
    [[nodiscard]] QList<MenuEntry> menuEntries() const;
    // A pick from the menu ("confirm", "trust"); an inert entry does nothing.
    void choose(const QString &value);
    // Opens the menu below `anchor` (this button unless given).
    void openMenu(QWidget *anchor = nullptr);

    // The host's sizing: label width from the space left, compact below 768.
    [[nodiscard]] static int labelWidthFor(std::optional<int> available);
    [[nodiscard]] static bool compactFor(int windowWidth, int labelWidth);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool isActive() const override { return m_state.enabled; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] bool trustEffective() const;
    [[nodiscard]] bool trustSelectable() const;

    State m_state;
    std::function<void(AgentPermissionMode)> m_onChange;
};

// The "Agent 行为" card: the level drop-down, its description and the three
// switches of the reversible writes.
class AgentBehaviourPanel : public QWidget
{
    Q_OBJECT
public:
    AgentBehaviourPanel(AgentSettings settings, std::function<void(AgentSettings)> onChange, bool saving,
                        bool trustAllowed, QWidget *parent = nullptr);

    void setState(AgentSettings settings, bool saving, bool trustAllowed);
    [[nodiscard]] QString shownLevel() const;
    [[nodiscard]] QString description() const;
    [[nodiscard]] bool switchesShown() const;
    [[nodiscard]] FormDropdown *levelDropdown() const { return m_level; }
    // As a pick in the drop-down.
    void chooseLevel(const QString &level);
    void toggleSwitch(int index);

protected:
    bool event(QEvent *event) override;

private:
    void rebuild();

    AgentSettings m_settings;
    std::function<void(AgentSettings)> m_onChange;
    bool m_saving;
    bool m_trustAllowed;
    BusyRing *m_ring = nullptr;
    QLabel *m_title = nullptr;
    QList<QLabel *> m_bodyLabels;
    QList<QLabel *> m_captions;
    FormDropdown *m_level = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_switches = nullptr;
    QList<ToggleSwitch *> m_toggles;
};

// The workspace header's chips: "待确认 N" and the permission selector,
// folded into a "更多" chip when the row is 768 wide or less.
class WorkspaceHeaderChips : public QWidget
{
    Q_OBJECT
public:
    struct State
    {
        std::optional<int> pendingCount; // from the brief; none before it loads
        AgentSettings settings;
        bool saving = false;
        bool trustAllowed = true;
    };

    WorkspaceHeaderChips(State state, std::function<void(AgentPermissionMode)> onPermissionChange,
                         std::function<void()> onPendingTap, QWidget *parent = nullptr);

    void setState(State state);
    [[nodiscard]] QString pendingText() const;
    [[nodiscard]] bool isFolded() const;
    [[nodiscard]] PermissionModeSelector *selector() const { return m_selector; }
    [[nodiscard]] Clickable *pendingChip() const { return m_pending; }
    [[nodiscard]] Clickable *moreChip() const { return m_more; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFold();

    State m_state;
    Clickable *m_pending;
    PermissionModeSelector *m_selector;
    Clickable *m_more;
};

// The "本地" badge shown before the model name in local data mode.
class LocalModeBadge : public QWidget
{
    Q_OBJECT
public:
    explicit LocalModeBadge(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

inline constexpr auto trustHintDismissedKey = "agent_trust_auto_mode_hint_dismissed";

// The confirmation before switching to trust; yes or no. A tick in "不再提示"
// with "继续" skips it from then on. No when `context` is gone.
QCoro::Task<bool> confirmTrustAutoMode(QWidget *context);

} // namespace corvana
