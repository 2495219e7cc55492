/*
 * Runs the create, edit, delete and set-default actions of a client's deals from the first dialog
 * to the last toast. Create and edit hand the form a saver that writes while the form is still
 * open and leaves the outcome in a shared object, which the create flow reads for its toast. After
 * a successful write the flows bring the client's default deal up to date where it changed, reload
 * the page's deals and then report. The page may vanish at each await, so its visibility is
 * checked again before it is used for a toast or dialog.
 */
#include "app/crm/deals/widgets/project_flows.h"

#include "app/crm/deals/stages/sales_stage.h"
#include "app/crm/deals/widgets/project_delete_dialog.h"
#include "app/crm/deals/widgets/won_contract_prompt.h"
#include "app/ui_kit/toast.h"

namespace corvana {

namespace {

const QString kRetryLater = QStringLiteral("操作失败，请稍后重试");

// The writes are built outside the coroutines: GCC 12 mishandles capturing
// lambdas in coroutine bodies.
ProjectMutation::Write createWrite(std::shared_ptr<ProjectRepository> repository, ProjectCreateRequest request)
{
    // The closure owns copies of the repository pointer and the request, so it doesn't depend on
    // the caller's variables when ProjectMutation runs it.
    return [repository, request] { return repository->createOrThrow(request); };
}

ProjectMutation::Write updateWrite(std::shared_ptr<ProjectRepository> repository, QString id,
                                   ProjectCreateRequest request)
{
    return [repository, id, request] { return repository->updateOrThrow(id, request); };
}

// These names feed the form's duplicate check.
QStringList namesOf(const std::vector<Project> &projects)
{
    QStringList names;
    for (const auto &p : projects)
        names.append(p.name);
    return names;
}

// A page without the callback counts as having no deals, so the form finds no duplicate and the
// set of known ids stays empty.
std::vector<Project> projectsOf(const DealPage &page)
{
    return page.projects ? page.projects() : std::vector<Project>{};
}

Client clientOf(const DealPage &page)
{
    return page.client ? page.client() : Client{};
}

// The page is held by reference across the await, so the caller must keep its DealPage alive until
// the task ends. The flows do: each has the page by value and awaits the reload. Without known ids
// the page gets none and no new deal is singled out.
QCoro::Task<> reload(const DealPage &page, std::optional<QSet<QString>> knownIds)
{
    if (!page.reloadProjects)
        co_return;
    auto reloading = page.reloadProjects(std::move(knownIds));
    co_await reloading;
}

void showErrorTitled(const DealPage &page, const QString &title, const QString &message)
{
    ErrorToastOptions options;
    options.title = title;
    showErrorToast(page.context, message, options);
}

using DealFormWrite = std::function<QCoro::Task<ProjectMutationOutcome>(ProjectFormResult)>;

DealFormWrite dealCreation(QString clientId, std::shared_ptr<ProjectRepository> repository)
{
    return [clientId, repository](ProjectFormResult form) {
        return ProjectMutation::run(clientId, createWrite(repository, projectRequestFrom(clientId, form)), form.name,
                                    repository);
    };
}

// Captures the deal as it was before the edit; its id and company id address the write.
DealFormWrite dealUpdate(std::shared_ptr<ProjectRepository> repository, Project deal)
{
    return [repository, deal](ProjectFormResult form) {
        return updateProjectWithFeedback(repository, deal, std::move(form));
    };
}

// The form's write, run while the form is open: a failure is said in its
// toast and keeps the form as typed.
QCoro::Task<bool> writeDeal(DealPage page, QString failureTitle, std::shared_ptr<ProjectMutationOutcome> outcome,
                            std::function<QCoro::Task<ProjectMutationOutcome>()> write)
{
    // The closure is a by-value parameter and so lives in this coroutine's frame for as long as
    // the task it started.
    auto running = write();
    *outcome = co_await running;
    // A returned project is the mark of success. Without one the answer is false, and the error
    // text, or the general retry text when there is none, is shown if the page is still there.
    if (outcome->project)
        co_return true;
    if (page.isShown())
        showErrorTitled(page, failureTitle, outcome->error.value_or(kRetryLater));
    co_return false;
}

// Fits a deal write to the saver the form expects. The page, title and outcome are captured by
// value, so the saver can be called again after a failure, each call with the newly typed form.
FormSave<ProjectFormResult> dealSaverFor(DealPage page, QString failureTitle,
                                         std::shared_ptr<ProjectMutationOutcome> outcome,
                                         DealFormWrite write)
{
    return [page, failureTitle, outcome, write](ProjectFormResult form) {
        // Binds the typed form to the write, so that writeDeal needs no knowledge of whether it
        // creates or updates.
        std::function<QCoro::Task<ProjectMutationOutcome>()> once = [write, form] { return write(form); };
        return writeDeal(page, failureTitle, outcome, std::move(once));
    };
}

} // namespace

std::shared_ptr<ProjectRepository> DealPage::deals() const
{
    return repository ? repository : projectRepository();
}

ProjectCreateRequest projectRequestFrom(const QString &clientId, const ProjectFormResult &form)
{
    ProjectCreateRequest request;
    request.clientId = clientId;
    request.name = form.name;
    request.salesStage = form.salesStage;
    request.projectType = form.projectType;
    request.budget = form.budget;
    request.notes = form.notes;
    return request;
}

QCoro::Task<> createProjectFlow(DealPage page)
{
    if (!page.isShown())
        co_return;
    // The ids are taken before the form opens. With a and b known and a, b and c loaded
    // afterwards, c is the one the reload can recognise as new.
    const std::vector<Project> before = projectsOf(page);
    QSet<QString> known;
    for (const auto &p : before)
        known.insert(p.id);
    const QString clientId = clientOf(page).id;
    auto repository = page.deals();
    // The form's result holds what was typed, not the saved deal, so the saver leaves the
    // mutation's outcome here for the toast.
    auto created = std::make_shared<ProjectMutationOutcome>();
    auto asking = ProjectFormDialog::show(page.context, std::nullopt, namesOf(before),
                                          dealSaverFor(page, QStringLiteral("创建商机失败"), created,
                                                       dealCreation(clientId, repository)));
    const std::optional<ProjectFormResult> form = co_await asking;
    if (!form || !page.isShown())
        co_return;
    // The name in the toast is the saved deal's. Reading it relies on a form coming back only
    // after writeDeal has returned true, which means the project is set.
    const ProjectMutationOutcome outcome = *created;
    auto reloading = reload(page, known);
    co_await reloading;
    if (page.isShown())
        showSuccessToast(page.context, QStringLiteral("商机「") + outcome.project->name + QStringLiteral("」已创建"));
}

QCoro::Task<ProjectMutationOutcome> updateProjectWithFeedback(std::shared_ptr<ProjectRepository> repository,
                                                              Project deal, ProjectFormResult form)
{
    // The deal's id goes in twice: to the write as its target and to ProjectMutation as the deal
    // to leave out of the duplicate check.
    auto running = ProjectMutation::run(deal.companyId,
                                        updateWrite(repository, deal.id, projectRequestFrom(deal.companyId, form)),
                                        form.name, repository, deal.id);
    co_return co_await running;
}

QCoro::Task<> updateProjectFromPage(DealPage page, Project deal)
{
    if (!page.isShown())
        co_return;
    auto repository = page.deals();
    auto updated = std::make_shared<ProjectMutationOutcome>();
    // The list still contains the edited deal's own name; the form exempts it.
    auto asking = ProjectFormDialog::show(page.context, deal, namesOf(projectsOf(page)),
                                          dealSaverFor(page, QStringLiteral("更新商机失败"), updated,
                                                       dealUpdate(repository, deal)));
    const std::optional<ProjectFormResult> form = co_await asking;
    if (!form || !page.isShown())
        co_return;
    auto reloading = reload(page, std::nullopt);
    co_await reloading;
    if (!page.isShown())
        co_return;
    showSuccessToast(page.context, QStringLiteral("商机已更新"));
    // The deal is the copy from before the edit, so the two stages can be compared after the
    // reload. From "initial" to "won" opens the contract, from "won" to "lost" warns, and "won"
    // kept as "won" does neither.
    const bool wasWon = deal.salesStage == u"won";
    const bool isWon = form->salesStage == u"won";
    if (!wasWon && isWon) {
        // The edit itself is the decision: no prompt on this road, the name as it was.
        auto opening = openContractCreation(page, deal.id, deal.name);
        co_await opening;
    } else if (wasWon && !isWon) {
        showWarningToast(page.context, salesStageLabel(QStringLiteral("won"))
                                             + QStringLiteral("商机已回退阶段；已创建的合同仍保留在该商机下"));
    }
}

QCoro::Task<> deleteProjectFlow(DealPage page, Project deal)
{
    if (!page.isShown())
        co_return;
    auto asking = confirmDeleteProject(page.context, deal.name);
    const bool confirmed = co_await asking;
    if (!confirmed || !page.isShown())
        co_return;
    auto removing = page.deals()->remove(deal.id);
    const ProjectDeleteResult result = co_await removing;
    if (!page.isShown())
        co_return;
    // A refusal ends the flow before the client or the list is touched, since nothing has changed.
    if (!result.success) {
        showErrorTitled(page, QStringLiteral("无法删除商机"),
                        result.message.isEmpty() ? QStringLiteral("删除失败") : result.message);
        co_return;
    }
    // Cleared before the reload so that its choice of the shown deal no longer names it.
    const Client client = clientOf(page);
    // Applies when the deleted deal was the default; a client with no default never matches. The
    // change is made on a copy and given back through setClient.
    if (client.defaultProjectId == deal.id && page.setClient) {
        Client cleared = client;
        cleared.defaultProjectId.reset();
        page.setClient(cleared);
    }
    auto reloading = reload(page, std::nullopt);
    co_await reloading;
    if (page.isShown())
        showSuccessToast(page.context, QStringLiteral("商机「") + deal.name + QStringLiteral("」已删除"));
}

QCoro::Task<> setDefaultProjectFlow(DealPage page, QString dealId)
{
    auto setting = page.deals()->setDefault(dealId);
    const bool ok = co_await setting;
    if (!page.isShown())
        co_return;
    if (!ok) {
        showErrorToast(page.context, QStringLiteral("设置默认商机失败，请重试"));
        co_return;
    }
    // The new default reaches the page before the reload, so the reload already runs with it in
    // place.
    if (page.setClient)
        page.setClient(clientOf(page).withDefaultProject(dealId));
    auto reloading = reload(page, std::nullopt);
    co_await reloading;
    if (page.isShown())
        showSuccessToast(page.context, QStringLiteral("已设为默认商机"));
}

} // namespace corvana
