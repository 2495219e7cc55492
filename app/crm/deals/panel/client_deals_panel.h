#pragma once

#include "app/crm/contacts/followups/ui/followup_timeline_state.h"
#include "app/crm/deals/panel/deals_column.h"
#include "app/crm/deals/panel/followup_editor_flow.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvana {

// The deal column of a client's page together with the page state it draws:
// the deals and the shown one, the follow-ups of that deal, the tabs, and the
// follow-up editor behind "跟进" and the cards. Every answer that arrives after
// the page has gone is dropped; a newer deal load overtakes an older one.
class ClientDealsPanel : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString clientId{};
        // The deal the page was opened with (selected on the first load).
        std::optional<QString> initialProjectId{};
        DealPanelParts parts = plainDealPanelParts();
        std::shared_ptr<RemoteFollowupAttachments> remote{};
        // A follow-up moved a deal to "won" (page, deal id, deal name).
        std::function<void(QWidget *, QString, std::optional<QString>)> onWon{};
        // The create-deal flow (page, names of the client's deals); the created deal or none.
        std::function<QCoro::Task<std::optional<Project>>(QWidget *, QStringList)> createProject{};
        FollowupPageFetch fetch{};
        FollowupFilePicker picker{};
    };

    explicit ClientDealsPanel(Options options, QWidget *parent = nullptr);

    [[nodiscard]] DealsColumn *column() const { return m_column; }
    [[nodiscard]] FollowupTimelineState *followups() const { return m_timeline; }
    [[nodiscard]] const DealsPanelState &state() const { return m_state; }

    // The client record (its default deal), then the deals.
    QCoro::Task<> reloadAll();
    // With known ids, the first deal not among them becomes the shown one (a new deal).
    QCoro::Task<> reloadProjects(std::optional<QStringList> knownIds = std::nullopt);
    void selectProjectAt(int index);
    void showTab(int tab);
    QCoro::Task<> startCreateProject();
    std::shared_ptr<FollowupEditorFlow> openEditor(std::optional<Followup> followup, std::optional<QString> dealId);

private:
    void redraw();
    void followupsOfSelection(const std::optional<QString> &before);
    [[nodiscard]] FollowupEditorContext editorContext();

    Options m_options;
    DealsPanelState m_state;
    FollowupTimelineState *m_timeline = nullptr;
    DealsColumn *m_column = nullptr;
    quint64 m_dealsGeneration = 0;
    bool m_firstLoad = true;
};

} // namespace corvana
