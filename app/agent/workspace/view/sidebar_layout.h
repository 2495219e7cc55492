#pragma once

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

class AgentWorkspaceModel;

// The sidebar's fold and width as stored between runs.
struct SidebarLayout
{
    bool collapsed = false;
    double width = 240;
};

inline constexpr auto sidebarCollapsedKey = "agent_sidebar_collapsed";
inline constexpr auto sidebarWidthKey = "agent_sidebar_width";

// None when neither key is stored; a missing one takes its default, the width clamped.
QCoro::Task<std::optional<SidebarLayout>> loadSidebarLayout();
// The width is clamped before it is written; a failed write is ignored.
QCoro::Task<> saveSidebarLayout(bool collapsed, double width);

// One frame's record of the stored layout: read once per model, written when
// it changed. Saving waits for the read, so the defaults never overwrite a
// stored layout still being read.
class SidebarLayoutKeeper
{
public:
    using Loader = std::function<QCoro::Task<std::optional<SidebarLayout>>()>;
    using Saver = std::function<void(bool collapsed, double width)>;

    SidebarLayoutKeeper();
    ~SidebarLayoutKeeper();
    SidebarLayoutKeeper(const SidebarLayoutKeeper &) = delete;
    SidebarLayoutKeeper &operator=(const SidebarLayoutKeeper &) = delete;

    void setLoader(Loader loader) { m_load = std::move(loader); }
    void setSaver(Saver saver) { m_save = std::move(saver); }
    // A new model starts its read; the same model again does nothing.
    void watch(AgentWorkspaceModel *model);
    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] const std::optional<SidebarLayout> &lastSaved() const { return m_lastSaved; }

    QCoro::Task<> restoreSidebarLayout(QPointer<AgentWorkspaceModel> model, bool collapsedAtStart, double widthAtStart);
    void persistSidebarLayoutIfChanged(AgentWorkspaceModel *model);

private:
    QPointer<AgentWorkspaceModel> m_model;
    // The default saver's write waiting for the event loop.
    std::shared_ptr<std::optional<SidebarLayout>> m_pendingSave = std::make_shared<std::optional<SidebarLayout>>();
    Loader m_load;
    Saver m_save;
    bool m_loaded = false;
    std::optional<SidebarLayout> m_lastSaved;
    // Raised by each watch(): a read for an earlier model is dropped.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

} // namespace corvana
