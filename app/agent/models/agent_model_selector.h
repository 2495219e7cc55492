#pragma once

#include "app/agent/models/model_api.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/form_dropdown.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

class BusyRing;
class LocalModeBadge;

// The composer's model picker: Auto or one of the user's enabled models, as
// the backend's "agent_chat" binding, mirrored into the device's selected
// direct model. Offline it works on the device copy and keeps the choice
// pending until a later load sends it.
class AgentModelSelector : public Clickable
{
    Q_OBJECT
public:
    explicit AgentModelSelector(bool enabled = true, QWidget *parent = nullptr);
    ~AgentModelSelector() override;

    void setComposerEnabled(bool enabled);

    QCoro::Task<> load();
    QCoro::Task<> select(std::optional<QString> userModelId);
    // A pick from the menu: "__auto__", "__manage__" or a model id.
    QCoro::Task<> choose(QString value);
    void openMenu();

    [[nodiscard]] QString text() const;
    [[nodiscard]] QString tip() const;
    [[nodiscard]] QList<MenuEntry> menuEntries() const;
    [[nodiscard]] bool isOffline() const { return m_offline; }
    [[nodiscard]] bool isSwitching() const { return m_switching; }
    [[nodiscard]] const std::optional<QString> &selectedId() const { return m_selectedId; }
    [[nodiscard]] const std::vector<UserModel> &models() const { return m_models; }
    [[nodiscard]] bool isActive() const override { return m_enabled && !m_switching; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] const UserModel *selectedModel() const;
    void refresh();

    bool m_enabled;
    std::vector<UserModel> m_models;
    std::optional<QString> m_selectedId;
    bool m_fallbackToPlatform = true;
    bool m_offline = false;
    bool m_switching = false;
    int m_generation = 0;
    LocalModeBadge *m_badge = nullptr;
    BusyRing *m_ring = nullptr;
};

// Starts setSelectedLocalModel without waiting; a failure logs a warning.
void mirrorLocalSelection(std::optional<QString> userModelId);

} // namespace corvana
