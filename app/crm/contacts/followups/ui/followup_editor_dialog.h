#pragma once

#include "app/crm/contacts/followups/followup.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvana {

struct AppPalette;
class CorvanaButton;
class DialogRoute;
class FormDropdown;
class FormTextField;
class StyledLabel;

// The kinds the editor offers, in this order; each has one colour and icon.
enum class FollowupAttachmentKind { document, audio, image, none };
[[nodiscard]] QColor followupAttachmentKindColor(FollowupAttachmentKind kind, const AppPalette &palette);
[[nodiscard]] QIcon followupAttachmentKindIcon(FollowupAttachmentKind kind);

// An existing attachment as the editor shows it.
struct AttachmentRef
{
    QString id{};
    QString displayName{};
    FollowupAttachmentKind kind = FollowupAttachmentKind::none;

    [[nodiscard]] static AttachmentRef of(const FollowupAttachment &attachment);
};

// Asks the user for files of one kind; an empty list when cancelled. Tests
// put their own in place of the platform dialog.
using FollowupFilePicker = std::function<QStringList(QWidget *context, FollowupAttachmentKind kind,
                                                     const QStringList &extensions)>;
[[nodiscard]] FollowupFilePicker platformFollowupFilePicker();

// What the dialog's save hands on: the text, the stage (add mode only), the
// picked files and the ids of removed existing attachments. It answers whether
// the note was written: the dialog closes only then, and stays as typed after
// a failure (the save has said why).
using FollowupEditorSave = std::function<QCoro::Task<bool>(QString text, std::optional<QString> stage,
                                                           QStringList newFiles, QStringList removedIds)>;

struct FollowupEditorInputs
{
    std::optional<QString> initialText{};
    std::optional<QString> stageSnapshot{};
    std::optional<QString> currentDealStage{};
    std::vector<AttachmentRef> existingAttachments{};
    bool isEdit = false;
    // Edit mode: drop the changes and add a follow-up for the same deal instead.
    std::function<void()> addForStage{};
    FollowupEditorSave onSave{};
    FollowupFilePicker picker{};
};

// The modal editor of one follow-up ("添加跟进记录" / "编辑跟进记录"). It keeps
// its edits to itself until "保存", which hands them to onSave and closes once
// the note is written; nothing is written, uploaded or deleted here.
class FollowupEditorDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int dialogWidth = 600;
    static constexpr int maxDialogHeight = 700;
    static constexpr int maxAttachments = 5;

    struct StageHint
    {
        bool forward = true;
        QString text;
    };

    FollowupEditorDialog(FollowupEditorInputs inputs, std::function<void()> close, QWidget *parent = nullptr);

    // Shows the editor over `context`'s window; a click outside does not close it.
    static FollowupEditorDialog *open(QWidget *context, FollowupEditorInputs inputs);

    // None when both stages hold the same place; a missing stage counts as "initial".
    [[nodiscard]] static std::optional<StageHint> stageChangeHint(const std::optional<QString> &current,
                                                                  const std::optional<QString> &selected);
    // Tested document, audio, image; no match is a document.
    [[nodiscard]] static FollowupAttachmentKind kindOfPath(const QString &path);
    [[nodiscard]] static QStringList allowedExtensions(FollowupAttachmentKind kind);

    void pickAttachments(FollowupAttachmentKind kind);
    void removeKeptAttachment(const QString &id);
    void removeNewFile(const QString &path);
    void selectStage(const QString &stage);
    // The deal's stage as stored now (a sync changed it under the open editor):
    // a stage the user has not picked follows it.
    void followDealStage(const std::optional<QString> &stage);
    void save();
    // "取消" and the close button: asks first when something changed.
    QCoro::Task<> requestClose();
    void addForStage();

    [[nodiscard]] bool isDirty() const;
    [[nodiscard]] bool isEdit() const { return m_inputs.isEdit; }
    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    [[nodiscard]] FormTextField *contentField() const { return m_content; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool countWarns() const { return m_countWarns; }
    [[nodiscard]] CorvanaButton *saveButton() const { return m_save; }
    [[nodiscard]] CorvanaButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QWidget *addForStageButton() const { return m_addForStage; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString attachmentCountText() const;
    [[nodiscard]] QStringList chipNames() const;
    [[nodiscard]] const QStringList &newFiles() const { return m_newFiles; }
    [[nodiscard]] const QStringList &removedIds() const { return m_removedIds; }
    [[nodiscard]] const std::vector<AttachmentRef> &keptAttachments() const { return m_kept; }
    [[nodiscard]] const QString &selectedStage() const { return m_stage; }
    [[nodiscard]] FormDropdown *stageDropdown() const { return m_stageDropdown; }
    // The hint under the drop-down as shown; empty when none.
    [[nodiscard]] QString hintText() const;
    [[nodiscard]] QString snapshotText() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildContent();
    QWidget *buildAttachments();
    QWidget *buildStage();
    QWidget *buildFooter();
    void refreshCount();
    void refreshAttachments();
    void refreshHint();
    void close();
    QCoro::Task<> runSave();

    FollowupEditorInputs m_inputs;
    std::function<void()> m_close;
    QString m_stage;
    std::vector<AttachmentRef> m_kept;
    QStringList m_newFiles;
    QStringList m_removedIds;
    bool m_countWarns = false;
    bool m_closed = false;
    bool m_saving = false;
    QWidget *m_header = nullptr;
    QWidget *m_footer = nullptr;
    QScrollArea *m_scroll = nullptr;
    FormTextField *m_content = nullptr;
    StyledLabel *m_count = nullptr;
    StyledLabel *m_attachmentCount = nullptr;
    QWidget *m_chips = nullptr;
    FormDropdown *m_stageDropdown = nullptr;
    QWidget *m_hintRow = nullptr;
    StyledLabel *m_hint = nullptr;
    QWidget *m_hintUp = nullptr;
    QWidget *m_hintDown = nullptr;
    StyledLabel *m_snapshot = nullptr;
    CorvanaButton *m_save = nullptr;
    CorvanaButton *m_cancel = nullptr;
    QWidget *m_addForStage = nullptr;
};

} // namespace corvana
