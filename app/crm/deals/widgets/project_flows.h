#pragma once

#include "app/crm/clients/record/client.h"
#include "app/crm/deals/project_repository.h"
#include "app/crm/deals/widgets/project_form_dialog.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// What the deal flows need of the client page; the page owns all of it and
// hands it over by value. Every flow stops without a toast once the context
// is no longer shown; data already written stays written.
struct DealPage
{
    QPointer<QWidget> context{};
    std::function<Client()> client{};
    std::function<void(const Client &)> setClient{};
    std::function<std::vector<Project>()> projects{};
    // The page's deal load; given the ids known before a create, the first
    // deal not among them becomes the selection.
    std::function<QCoro::Task<>(std::optional<QSet<QString>>)> reloadProjects{};
    // After a contract was made from a won deal: the deals, then the contracts.
    std::function<QCoro::Task<>()> reloadProjectsAndContracts{};
    // After a contract was written: the client hub's contract tab and its
    // statistics read again (none outside the hub).
    std::function<void()> hubRefresh{};
    // None: the process-wide repository of the data mode.
    std::shared_ptr<ProjectRepository> repository{};

    [[nodiscard]] bool isShown() const { return context && context->isVisible(); }
    [[nodiscard]] std::shared_ptr<ProjectRepository> deals() const;
};

// The form's fields as a deal write (the client's id, the name and the rest).
[[nodiscard]] ProjectCreateRequest projectRequestFrom(const QString &clientId, const ProjectFormResult &form);

// "新建": the form, the create through ProjectMutation, a reload that selects
// the new deal and "商机「…」已创建"; a failure says why under "创建商机失败".
QCoro::Task<> createProjectFlow(DealPage page);
// The update of an edit inside ProjectMutation, the edited deal left out of the
// duplicate check.
QCoro::Task<ProjectMutationOutcome> updateProjectWithFeedback(std::shared_ptr<ProjectRepository> repository,
                                                              Project deal, ProjectFormResult form);
// The edit: the form, the update, a reload and "商机已更新"; a move to "won"
// opens the contract hand-off at once, a move away from it warns that the
// contracts stay; a failure shows the mutation's text under "更新商机失败".
QCoro::Task<> updateProjectFromPage(DealPage page, Project deal);
// The delete: the confirmation, the repository's delete, a reload, the
// client's default cleared when it was this deal, "商机「…」已删除"; a refusal
// shows its message under "无法删除商机".
QCoro::Task<> deleteProjectFlow(DealPage page, Project deal);
// Set default: the repository, the client's default deal, a reload and
// "已设为默认商机"; else "设置默认商机失败，请重试".
QCoro::Task<> setDefaultProjectFlow(DealPage page, QString dealId);

} // namespace corvana
