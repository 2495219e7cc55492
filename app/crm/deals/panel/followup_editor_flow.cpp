/*
 * Runs one add or edit of a follow-up from opening the editor to the last attachment change.
 * Opening fixes the data mode, the space and the deal's stage, then shows the dialog, whose save
 * callback writes the note first and starts the attachment work only after that succeeded. The
 * coroutines share the flow's members, and each one holds a strong reference to the flow across
 * its suspensions. Since the page can vanish and the space can change at any await, both are
 * tested again before they are relied on.
 */
#include "app/crm/deals/panel/followup_editor_flow.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/crm/contacts/followups/followup_attach_local.h"
#include "app/crm/contacts/followups/followup_repository.h"
#include "app/crm/deals/project_repository.h"
#include "app/data/sync/sync_runner.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/toast.h"

namespace corvana {

namespace {

class SharedRemoteAttachments final : public RemoteFollowupAttachments
{
public:
    QCoro::Task<std::optional<FollowupAttachment>> upload(QString followupId, QString filePath) override
    {
        return uploadFollowupAttachment(ApiClient::instance(), std::move(followupId), std::move(filePath));
    }
    QCoro::Task<bool> remove(QString followupId, QString attachmentId) override
    {
        return deleteFollowupAttachmentRemote(ApiClient::instance(), std::move(followupId), std::move(attachmentId));
    }
};

} // namespace

std::shared_ptr<RemoteFollowupAttachments> sharedRemoteFollowupAttachments()
{
    return std::make_shared<SharedRemoteAttachments>();
}

namespace {

const QString pageTag = QStringLiteral("ClientDetail");

// Gives the file name for the upload notice: "a/b/c.pdf" becomes "c.pdf", and a path without a
// slash comes back whole.
QString lastPathSegment(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The result points into the given vector, so it holds only while that vector lives and isn't
// resized. Null means either no id or no deal with that id.
const Project *dealWithId(const std::vector<Project> &deals, const std::optional<QString> &id)
{
    if (!id)
        return nullptr;
    for (const Project &deal : deals)
        if (deal.id == *id)
            return &deal;
    return nullptr;
}

// Everything is taken by value because the coroutine outlives the call's arguments once it
// suspends. A failed read is logged and answered with the fallback, so the editor can still open.
QCoro::Task<std::vector<FollowupAttachment>> readLocalAttachments(std::shared_ptr<LocalDatabase> db, QString followupId,
                                                                  std::vector<FollowupAttachment> fallback)
{
    try {
        FollowupAttachLocal store(std::move(db));
        auto reading = store.attachmentsOf(followupId);
        co_return co_await reading;
    } catch (...) {
        Logger::error(QStringLiteral("读取本地附件失败"), pageTag, describeException(std::current_exception()));
    }
    co_return fallback;
}

} // namespace

std::shared_ptr<FollowupEditorFlow> FollowupEditorFlow::create(FollowupEditorContext context)
{
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr from the start, because shared_from_this() throws otherwise.
    return std::shared_ptr<FollowupEditorFlow>(new FollowupEditorFlow(std::move(context)));
}

FollowupEditorFlow::FollowupEditorFlow(FollowupEditorContext context)
    : m_context(std::move(context))
{
    if (!m_context.repository)
        m_context.repository = followupRepository();
}

bool FollowupEditorFlow::pageShown() const
{
    // The page is a QPointer and turns null when the widget is destroyed, so this test must be
    // repeated after every await before the page is used.
    return m_context.page && m_context.page->isVisible();
}

bool FollowupEditorFlow::scopeCurrent() const
{
    // Also false while no scope has been captured, so a save without one is refused.
    return m_scope && m_scope->isCurrent();
}

QCoro::Task<> FollowupEditorFlow::open(std::optional<Followup> followup, std::optional<QString> dealId)
{
    // A caller may drop its pointer right away; this copy in the coroutine frame keeps the flow
    // alive while open() is suspended.
    const auto keep = shared_from_this();
    m_followup = std::move(followup);
    // The follow-up's own deal wins: with projectId "a" and dealId "b" the flow works on "a". A
    // follow-up without a deal takes "b".
    m_dealId = m_followup && m_followup->projectId ? m_followup->projectId : dealId;
    const Project *deal = dealWithId(m_context.deals, m_dealId);
    // The stage comes from the listed deal when it has one. Otherwise an edit takes the stage
    // stored with the follow-up, which may be none, and an add starts from "initial".
    if (deal && !deal->salesStage.isEmpty())
        m_currentStage = deal->salesStage;
    else
        m_currentStage = m_followup ? m_followup->salesStage : std::optional<QString>(QStringLiteral("initial"));
    // The mode and the space are those of the opening; a switch before the save writes nothing.
    m_local = isLocalDataMode();
    auto capturing = TenantScope::capture();
    m_scope = co_await capturing;
    std::vector<AttachmentRef> existing;
    if (m_followup) {
        // The list carried by the follow-up serves cloud mode as it is, and local mode as the
        // fallback when the database can't be read.
        std::vector<FollowupAttachment> attachments = m_followup->attachments;
        if (m_local && m_scope) {
            auto reading = readLocalAttachments(m_scope->database(), m_followup->id, attachments);
            attachments = co_await reading;
        }
        for (const FollowupAttachment &a : attachments)
            existing.push_back(AttachmentRef::of(a));
    }
    // The awaits above give the page time to close. Ending here opens no dialog and releases the
    // flow.
    if (!pageShown())
        co_return;
    FollowupEditorInputs inputs;
    inputs.isEdit = m_followup.has_value();
    if (m_followup) {
        inputs.initialText = m_followup->summary;
        inputs.stageSnapshot = m_followup->salesStage;
        // Weak, so this callback doesn't prolong the flow's life; the strong copy in onSave does
        // that for as long as the callback is held.
        std::weak_ptr<FollowupEditorFlow> weak = keep;
        inputs.addForStage = [weak] {
            if (const auto flow = weak.lock())
                flow->openAddForStage();
        };
    }
    inputs.currentDealStage = m_currentStage;
    inputs.existingAttachments = std::move(existing);
    inputs.picker = m_context.picker;
    inputs.onSave = [keep](QString text, std::optional<QString> stage, QStringList files, QStringList removed) {
        return keep->onSaved(std::move(text), std::move(stage), std::move(files), std::move(removed));
    };
    m_dialog = FollowupEditorDialog::open(m_context.page, std::move(inputs));
    // Without a deal id there is nothing a sync could replace, so no connection is needed.
    if (!m_dialog || !m_dealId)
        co_return;
    std::weak_ptr<FollowupEditorFlow> followed = keep;
    // The dialog is the connection's context object, so the connection ends with it. The lambda
    // holds the flow weakly and looks at m_dealId on each signal, which lets it follow several
    // replacements in a row, from "a" to "b" and then to "c".
    QObject::connect(&SyncRunNotifier::instance(), &SyncRunNotifier::idsReplaced, m_dialog,
                     [followed](const ReplacedIds &replaced) {
                         const auto flow = followed.lock();
                         if (!flow || !flow->m_dealId || !replaced.replaces(*flow->m_dealId))
                             return;
                         auto following = flow->followReplacedDeal(*flow->m_dealId, replaced.currentOf(*flow->m_dealId));
                         Q_UNUSED(following);
                     });
}

QCoro::Task<> FollowupEditorFlow::followReplacedDeal(QString oldId, QString newId)
{
    const auto keep = shared_from_this();
    // The new id is set before the first await, so a save made during the listing already goes to
    // it. The copied deals are relabelled too, or the later name lookup by id would miss.
    m_dealId = newId;
    for (Project &deal : m_context.deals)
        if (deal.id == oldId)
            deal.id = newId;
    std::vector<Project> deals;
    try {
        auto repository = projectRepository();
        auto listing = repository->listByCompany(m_context.companyId);
        deals = co_await listing;
    } catch (...) {
        // A failed read leaves the new id in place and keeps the earlier stage.
        Logger::warning(QStringLiteral("读取商机失败: ") + describeException(std::current_exception()), pageTag);
        co_return;
    }
    const Project *fresh = dealWithId(deals, m_dealId);
    // Another replacement may have arrived during the listing. With m_dealId already at "c", the
    // answer for "b" is dropped and the later call sets the stage.
    if (!fresh || m_dealId != newId)
        co_return;
    m_currentStage = fresh->salesStage;
    if (m_dialog)
        m_dialog->followDealStage(m_currentStage);
}

void FollowupEditorFlow::openAddForStage()
{
    if (!pageShown())
        return;
    // The context is copied into a second, independent flow. Passing no follow-up makes it an add
    // for the same deal, and this flow's state stays untouched.
    openFollowupEditor(m_context, std::nullopt, m_dealId);
}

QCoro::Task<bool> FollowupEditorFlow::onSaved(QString text, std::optional<QString> stage, QStringList newFiles,
                                              QStringList removedIds)
{
    const auto keep = shared_from_this();
    const bool editing = m_followup.has_value();
    std::optional<QString> savedStage;
    // A new note takes the chosen stage, else the deal's current one, else "initial". For an edit
    // it stays empty, and the update below sends only the id and the text.
    if (!editing)
        savedStage = stage ? stage : m_currentStage ? m_currentStage : std::optional<QString>(QStringLiteral("initial"));
    // Stays null when the repository reports no success without throwing, which leads to the same
    // failure branch as an exception.
    std::exception_ptr failure;
    bool success = false;
    QString targetId;
    std::optional<QString> createdDealId;
    try {
        if (!scopeCurrent()) {
            // Opened in another space: its note must not land in this one.
            Logger::warning(QStringLiteral("空间已切换，跟进记录未保存"), pageTag);
            if (pageShown())
                showErrorToast(m_context.page, QStringLiteral("保存失败，请重试"));
            co_return false;
        }
        if (editing) {
            auto updating = m_context.repository->update(m_followup->id, text);
            success = co_await updating;
            targetId = m_followup->id;
        } else {
            FollowupCreateRequest request;
            request.companyId = m_context.companyId;
            request.projectId = m_dealId;
            request.salesStage = savedStage;
            request.summary = text;
            auto creating = m_context.repository->create(std::move(request));
            const auto created = co_await creating;
            success = created.has_value();
            if (created) {
                targetId = created->id;
                // The stored record may name a deal other than the one requested; finishSave
                // prefers this id when it reports a won deal.
                createdDealId = created->projectId;
            }
        }
    } catch (...) {
        failure = std::current_exception();
        Logger::error(QStringLiteral("保存跟进记录失败"), pageTag, describeException(failure));
        success = false;
    }
    if (!success) {
        if (pageShown())
            showErrorToast(m_context.page, isDiskFullError(failure) ? kDiskFullMessage : QStringLiteral("保存失败，请重试"));
        co_return false;
    }
    // The attachment work belongs to the save: it runs on after the editor closed.
    auto finishing = finishSave(targetId, createdDealId, savedStage, std::move(newFiles), std::move(removedIds));
    // The task is dropped without being awaited, so the editor gets its answer without waiting for
    // the transfers. A QCoro task runs on after that, and finishSave holds its own reference to
    // the flow.
    Q_UNUSED(finishing);
    co_return true;
}

QCoro::Task<> FollowupEditorFlow::finishSave(QString targetId, std::optional<QString> createdDealId,
                                             std::optional<QString> savedStage, QStringList newFiles,
                                             QStringList removedIds)
{
    const auto keep = shared_from_this();
    const bool editing = m_followup.has_value();
    try {
        // It runs whether or not the page is still shown.
        std::optional<FollowupAttachLocal> store;
        // The scope is certain to be set here, because onSaved gives up earlier when there is
        // none.
        if (m_local)
            store.emplace(m_scope->database());
        int removeFailures = 0;
        for (const QString &id : std::as_const(removedIds)) {
            // Checked before each item, since the space can change during the previous await; the
            // remaining removals are then skipped.
            if (!scopeCurrent())
                break;
            bool removed = false;
            if (m_local) {
                auto removing = store->removeAttachment(targetId, id);
                removed = co_await removing;
            } else if (m_context.remote) {
                auto removing = m_context.remote->remove(targetId, id);
                removed = co_await removing;
            }
            // An id also counts as failed when cloud mode has no remote. With three removals and
            // one failure the toast shows 1.
            if (!removed)
                ++removeFailures;
        }
        if (removeFailures > 0 && pageShown())
            showWarningToast(m_context.page,
                             QString::number(removeFailures) + QStringLiteral(" 个附件删除失败，可重新编辑删除"));
        // Counts local failures only, for one toast after the loop; a failed upload shows its own
        // notice with the file's name.
        int saveFailures = 0;
        for (const QString &file : std::as_const(newFiles)) {
            if (!scopeCurrent())
                break;
            if (m_local) {
                auto saving = store->saveFile(targetId, file);
                if (!co_await saving)
                    ++saveFailures;
                continue;
            }
            std::optional<FollowupAttachment> uploaded;
            if (m_context.remote) {
                auto uploading = m_context.remote->upload(targetId, file);
                uploaded = co_await uploading;
            }
            if (!uploaded && pageShown()) {
                NoticeBannerOptions notice;
                notice.message = QStringLiteral("附件 ") + lastPathSegment(file) + QStringLiteral(" 上传失败");
                auto showing = showNoticeBanner(m_context.page, OverlayFeedbackSeverity::warning, QStringLiteral("请注意"),
                                                std::move(notice));
                Q_UNUSED(showing);
            }
        }
        if (saveFailures > 0 && pageShown())
            showWarningToast(m_context.page, QString::number(saveFailures) + QStringLiteral(" 个附件保存失败，跟进已保存"));
        if (!scopeCurrent() && (!removedIds.isEmpty() || !newFiles.isEmpty()))
            Logger::warning(QStringLiteral("空间已切换，跟进附件未处理"), pageTag);
        const std::optional<QString> wonDeal = createdDealId ? createdDealId : m_dealId;
        // Only a new note that moves the deal to "won" is reported. From "initial" to "won" calls
        // onWon; on a deal already "won", a note that takes over that stage does not. The call
        // doesn't depend on the page being shown.
        if (!editing && wonDeal && savedStage == u"won" && m_currentStage != u"won" && m_context.onWon) {
            const Project *deal = dealWithId(m_context.deals, wonDeal);
            m_context.onWon(*wonDeal, deal ? std::optional<QString>(deal->name) : std::nullopt);
        }
        if (pageShown()) {
            if (m_context.afterSave)
                m_context.afterSave();
            if (m_context.refreshView)
                m_context.refreshView();
            showSuccessToast(m_context.page, editing ? QStringLiteral("跟进记录更新成功") : QStringLiteral("跟进记录添加成功"));
        }
    } catch (...) {
        Logger::error(QStringLiteral("保存跟进记录失败"), pageTag, describeException(std::current_exception()));
        if (pageShown())
            showErrorToast(m_context.page, QStringLiteral("保存失败，请重试"));
    }
}

std::shared_ptr<FollowupEditorFlow> openFollowupEditor(FollowupEditorContext context, std::optional<Followup> followup,
                                                       std::optional<QString> dealId)
{
    auto flow = FollowupEditorFlow::create(std::move(context));
    // open() runs at once up to its first suspension, so the returned flow may not have a dialog
    // yet.
    auto opening = flow->open(std::move(followup), std::move(dealId));
    Q_UNUSED(opening);
    return flow;
}

} // namespace corvana
