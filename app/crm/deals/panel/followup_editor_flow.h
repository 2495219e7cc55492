#pragma once

#include "app/crm/contacts/followups/followup.h"
#include "app/crm/contacts/followups/ui/followup_editor_dialog.h"
#include "app/crm/deals/project.h"
#include "app/data/local_db/tenant_scope.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

class FollowupRepository;

// The backend's attachment calls of a follow-up: none or false after the
// failure was logged.
class RemoteFollowupAttachments
{
public:
    virtual ~RemoteFollowupAttachments() = default;
    virtual QCoro::Task<std::optional<FollowupAttachment>> upload(QString followupId, QString filePath) = 0;
    virtual QCoro::Task<bool> remove(QString followupId, QString attachmentId) = 0;
};

// The attachment transfers over the shared API client.
[[nodiscard]] std::shared_ptr<RemoteFollowupAttachments> sharedRemoteFollowupAttachments();

// What the client page hands the editor for one add or edit.
struct FollowupEditorContext
{
    QPointer<QWidget> page{};
    std::shared_ptr<FollowupRepository> repository{}; // the shared one when none
    QString companyId{};
    std::vector<Project> deals{};
    // Run after a successful save while the page is shown.
    std::function<void()> afterSave{};
    std::function<void()> refreshView{};
    // A new follow-up moved the deal to "won" (deal id, its name when known).
    std::function<void(QString dealId, std::optional<QString> dealName)> onWon{};
    // Cloud mode's uploads and removals; without it every one fails.
    std::shared_ptr<RemoteFollowupAttachments> remote{};
    FollowupFilePicker picker{};
};

// One add or edit of a follow-up: it opens the editor and, after "保存",
// stores the note and its attachment changes. It belongs to the save, not to
// the page: the writes run on after the page has closed, and only the toasts,
// notices and the page's refresh wait for the page. It writes nothing once
// the space it was opened in is no longer the current one.
class FollowupEditorFlow : public std::enable_shared_from_this<FollowupEditorFlow>
{
public:
    [[nodiscard]] static std::shared_ptr<FollowupEditorFlow> create(FollowupEditorContext context);

    // With a follow-up it edits that one; without, it adds one to the deal.
    QCoro::Task<> open(std::optional<Followup> followup, std::optional<QString> dealId);
    // The note's write, run while the editor is open: false (the editor stays
    // as typed) after a failure, said in its toast. After a true answer the
    // attachment changes go on without the editor.
    QCoro::Task<bool> onSaved(QString text, std::optional<QString> stage, QStringList newFiles, QStringList removedIds);

    [[nodiscard]] FollowupEditorDialog *dialog() const { return m_dialog; }
    [[nodiscard]] bool isEdit() const { return m_followup.has_value(); }
    [[nodiscard]] const std::optional<QString> &dealId() const { return m_dealId; }
    [[nodiscard]] const std::optional<QString> &currentDealStage() const { return m_currentStage; }

private:
    explicit FollowupEditorFlow(FollowupEditorContext context);
    QCoro::Task<> finishSave(QString targetId, std::optional<QString> createdDealId, std::optional<QString> savedStage,
                             QStringList newFiles, QStringList removedIds);
    [[nodiscard]] bool pageShown() const;
    [[nodiscard]] bool scopeCurrent() const;
    void openAddForStage();
    // A sync replaced the deal under the open editor: it saves onto the new id
    // and takes that deal's stored stage.
    QCoro::Task<> followReplacedDeal(QString oldId, QString newId);

    FollowupEditorContext m_context;
    std::optional<Followup> m_followup;
    std::optional<QString> m_dealId;
    std::optional<QString> m_currentStage;
    bool m_local = false;
    std::optional<TenantScope> m_scope;
    QPointer<FollowupEditorDialog> m_dialog;
};

// Starts a flow for the page; the flow keeps itself alive while it works.
std::shared_ptr<FollowupEditorFlow> openFollowupEditor(FollowupEditorContext context, std::optional<Followup> followup,
                                                       std::optional<QString> dealId);

} // namespace corvana
