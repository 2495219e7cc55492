#include "app/agent/workspace/view/sidebar_layout.h"

#include "app/agent/workspace/session/workspace_model.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace corvana {

QCoro::Task<std::optional<SidebarLayout>> loadSidebarLayout()
{
    try {
        const PreferencesStore &prefs = PreferencesStore::instance();
        const std::optional<bool> collapsed = prefs.getBool(QString::fromLatin1(sidebarCollapsedKey));
        const std::optional<double> width = prefs.getDouble(QString::fromLatin1(sidebarWidthKey));
        if (!collapsed && !width)
            co_return std::nullopt;
        SidebarLayout layout;
        layout.collapsed = collapsed.value_or(false);
        layout.width = std::clamp(width.value_or(240.0), sidebarMinWidth, sidebarMaxWidth);
        co_return layout;
    } catch (const std::exception &e) {
        Logger::debug(QStringLiteral("加载侧栏布局失败（忽略）: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<> saveSidebarLayout(bool collapsed, double width)
{
    try {
        PreferencesStore &prefs = PreferencesStore::instance();
        // Each write replaces the file: a drag step writes only the width it changed.
        const QString collapsedKey = QString::fromLatin1(sidebarCollapsedKey);
        const QString widthKey = QString::fromLatin1(sidebarWidthKey);
        const double kept = std::clamp(width, sidebarMinWidth, sidebarMaxWidth);
        if (prefs.getBool(collapsedKey) != collapsed)
            prefs.setBool(collapsedKey, collapsed);
        if (prefs.getDouble(widthKey) != kept)
            prefs.setDouble(widthKey, kept);
    } catch (const std::exception &e) {
        Logger::debug(QStringLiteral("保存侧栏布局失败（忽略）: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

namespace {

void flushSidebarSave(std::optional<SidebarLayout> &pending)
{
    if (!pending)
        return;
    const SidebarLayout latest = *pending;
    pending.reset();
    auto saving = saveSidebarLayout(latest.collapsed, latest.width);
}

} // namespace

SidebarLayoutKeeper::SidebarLayoutKeeper()
    : m_load([] { return loadSidebarLayout(); })
    , m_save([pending = m_pendingSave](bool collapsed, double width) {
        // Written after the frame, off the drag's path: each write replaces and
        // syncs the file, and the steps of a drag that arrive before it share one.
        const bool queued = pending->has_value();
        *pending = SidebarLayout{collapsed, width};
        if (queued)
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), [pending] { flushSidebarSave(*pending); });
    })
{
}

SidebarLayoutKeeper::~SidebarLayoutKeeper()
{
    ++*m_generation;
    // A frame closed right after a drag still leaves its last width stored.
    flushSidebarSave(*m_pendingSave);
}

void SidebarLayoutKeeper::watch(AgentWorkspaceModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    m_loaded = false;
    m_lastSaved.reset();
    ++*m_generation;
    if (model)
        auto restoring = restoreSidebarLayout(model, model->sidebarCollapsed(), model->sidebarWidth());
}

QCoro::Task<> SidebarLayoutKeeper::restoreSidebarLayout(QPointer<AgentWorkspaceModel> model, bool collapsedAtStart,
                                                        double widthAtStart)
{
    const std::shared_ptr<int> generation = m_generation;
    const int started = *generation;
    auto loading = m_load();
    const std::optional<SidebarLayout> stored = co_await loading;
    // The keeper lives as long as its frame; the generation tells whether it still watches this model.
    if (!model || *generation != started)
        co_return;
    const bool userChanged = model->sidebarCollapsed() != collapsedAtStart
                             || std::abs(model->sidebarWidth() - widthAtStart) > 0.5;
    if (stored && !userChanged) {
        m_lastSaved = stored;
        if (std::abs(stored->width - model->sidebarWidth()) > 0.5)
            model->resizeSidebar(stored->width - model->sidebarWidth());
        model->setSidebarCollapsed(stored->collapsed);
    }
    m_loaded = true;
    // The model's notification above ran before loaded was set: write a changed layout now.
    persistSidebarLayoutIfChanged(model);
}

void SidebarLayoutKeeper::persistSidebarLayoutIfChanged(AgentWorkspaceModel *model)
{
    if (!m_loaded || !model)
        return;
    if (m_lastSaved && m_lastSaved->collapsed == model->sidebarCollapsed() && m_lastSaved->width == model->sidebarWidth())
        return;
    m_lastSaved = SidebarLayout{model->sidebarCollapsed(), model->sidebarWidth()};
    if (m_save)
        m_save(model->sidebarCollapsed(), model->sidebarWidth());
}

} // namespace corvana
