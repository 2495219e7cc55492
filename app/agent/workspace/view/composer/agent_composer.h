#pragma once

#include "app/agent/partners/agent_settings.h"
#include "app/agent/workspace/session/composer_handle.h"
#include "app/agent/workspace/view/composer/composer_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QPlainTextEdit;
class QScrollArea;
class QVariantAnimation;

namespace corvana {

class AgentModelSelector;
class ComposerAttachmentChip;
class ComposerFrame;
class ComposerLengthLimiter;
class ComposerSendButton;
class CorvanaButton;
class IconButton;
class PermissionModeSelector;
class SlashMenu;
class StyledLabel;

// What the page hands the composer at every model notification.
struct ComposerInputs
{
    std::function<void(QString message, QList<ChatAttachment> attachments)> onSend;
    std::function<void(QString text)> onQuickPrompt;
    // A turn of this partner runs, or its attachments are being prepared.
    bool busy = false;
    // Only while the running turn can be stopped.
    std::function<void()> onStop;
    // A pending confirmation or clarification waits above.
    bool locked = false;
    QString autoMode = QStringLiteral("cautious");
    bool settingsSaving = false;
    std::function<void(AgentPermissionMode)> onAutoModeChanged;
    bool trustAutoAllowed = true;
    bool onDeviceAgent = false;
    std::optional<QString> blockedText;
    std::optional<QString> partnerId;
};

// The input area at the foot of the conversation: the field (2000
// characters), attachments, the chosen skill and the slash menu, plan mode,
// the quick prompts, the notices and the toolbar with send and stop. It keeps
// one unsent draft per partner.
class AgentComposer : public QWidget, public ComposerHandle
{
    Q_OBJECT
public:
    // Loads the slash list; the default reads the installed skills and the cloud cache.
    using SlashLoader = std::function<QCoro::Task<QList<SlashCommandEntry>>()>;

    explicit AgentComposer(QWidget *parent = nullptr);
    ~AgentComposer() override;

    void setInputs(ComposerInputs inputs);
    [[nodiscard]] const ComposerInputs &inputs() const { return m_inputs; }
    void setSlashLoader(SlashLoader loader);

    // The six quick prompts.
    [[nodiscard]] static QStringList quickPrompts();

    // ComposerHandle
    [[nodiscard]] bool isShown() const override;
    [[nodiscard]] QString currentText() const override;
    void clearInput() override;
    void setText(const QString &text) override;
    void setTextAndFocus(const QString &text) override;
    [[nodiscard]] bool planMode() const override { return m_planMode; }
    void clearIfUnchanged(const QString &message) override;
    void restoreLastSent(const QString &message) override;
    void restoreLastAttachments(const QList<ChatAttachment> &attachments) override;
    // True when the message was the last one sent (and the input came back).
    bool restoreLastSentText(const QString &message);

    // The send steps of the button and of plain Enter (they may do nothing).
    void send();
    void setPlanMode(bool on);
    // The attachment button: the chooser, then the files into the noted partner's input.
    void pickAttachments();
    void removeAttachment(const QString &id);
    // A slash entry from the menu or the picker.
    void selectSkill(const SlashCommandEntry &entry);
    void clearSkill();
    QCoro::Task<> openSkillPicker();
    QCoro::Task<> reloadSlashCommands();
    QCoro::Task<> loadSlashCommands(std::optional<int> generation = std::nullopt);
    // The cloud cache refresh a send starts; true when one ran.
    QCoro::Task<bool> refreshCloudSkills() { return m_cloudRefresh.refresh(); }

    [[nodiscard]] QPlainTextEdit *field() const { return m_field; }
    [[nodiscard]] const QList<ChatAttachment> &attachments() const { return m_attachments; }
    [[nodiscard]] const std::optional<SlashCommandEntry> &selectedSkill() const { return m_selectedSkill; }
    [[nodiscard]] const QList<SlashCommandEntry> &skills() const { return m_skills; }
    [[nodiscard]] const QList<SlashCommandEntry> &menuEntries() const { return m_menuEntries; }
    [[nodiscard]] bool menuShown() const { return m_menuShown; }
    [[nodiscard]] int characterCount() const;
    [[nodiscard]] std::optional<int> maxLines() const { return m_maxLines; }
    [[nodiscard]] std::optional<ComposerDraft> draftOf(const QString &partnerId) const { return m_drafts.peek(partnerId); }
    [[nodiscard]] qreal lockedOpacity() const;

    [[nodiscard]] ComposerSendButton *sendButton() const { return m_send; }
    [[nodiscard]] StyledLabel *counter() const { return m_counter; }
    [[nodiscard]] IconButton *attachButton() const { return m_attach; }
    [[nodiscard]] IconButton *planButton() const { return m_plan; }
    [[nodiscard]] IconButton *skillButton() const { return m_skill; }
    [[nodiscard]] PermissionModeSelector *permissionSelector() const { return m_permission; }
    [[nodiscard]] AgentModelSelector *modelSelector() const { return m_model; }
    [[nodiscard]] QWidget *planBanner() const { return m_planBanner; }
    [[nodiscard]] QWidget *blockedNotice() const { return m_blocked; }
    [[nodiscard]] QWidget *lockedNotice() const { return m_lockedNotice; }
    [[nodiscard]] QWidget *skillChip() const { return m_skillChip; }
    [[nodiscard]] SlashMenu *slashMenu() const { return m_menu; }
    [[nodiscard]] QList<ComposerAttachmentChip *> attachmentChips() const;
    [[nodiscard]] const std::vector<CorvanaButton *> &quickPromptChips() const { return m_quick; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct LastSent
    {
        QList<ChatAttachment> attachments;
        std::optional<QString> message;
        QString text;
        std::optional<SlashCommandEntry> skill;
        std::optional<QString> partnerId;
        QString rawText;
    };

    void rebuild();
    void onTextEdited();
    void onLimitReached();
    void runSlashQuery();
    void closeMenu();
    void showAttachments();
    void showSkillChip();
    void checkFieldHeight();
    void measureFieldHeight();
    void fitFieldHeight();
    void switchDraft(const std::optional<QString> &from, const std::optional<QString> &to);
    void restoreDraft(const std::optional<ComposerDraft> &draft);
    void setFieldText(const QString &text);
    [[nodiscard]] bool hasContent() const;
    [[nodiscard]] bool preeditActive() const;

    ComposerInputs m_inputs;
    SlashLoader m_slashLoader;
    QList<ChatAttachment> m_attachments;
    std::optional<SlashCommandEntry> m_selectedSkill;
    QList<SlashCommandEntry> m_skills;
    QList<SlashCommandEntry> m_menuEntries;
    bool m_menuShown = false;
    int m_reloadGeneration = 0;
    LastSent m_lastSent;
    bool m_limitToastShown = false;
    ComposerDraftSwitch m_drafts;
    std::optional<int> m_maxLines;
    std::optional<qreal> m_measuredHeight;
    bool m_measureScheduled = false;
    bool m_planMode = false;
    bool m_closed = false;
    bool m_counterFull = false;
    CloudSkillCacheRefresh m_cloudRefresh;

    ComposerFrame *m_frame;
    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_opacityAnimation;
    QWidget *m_planBanner;
    QScrollArea *m_chipScroll;
    QWidget *m_chipHost;
    QHBoxLayout *m_chipRow;
    QWidget *m_skillChip;
    StyledLabel *m_skillName;
    StyledLabel *m_skillHint;
    SlashMenu *m_menu;
    QPlainTextEdit *m_field;
    ComposerLengthLimiter *m_limiter;
    QWidget *m_quickRow;
    std::vector<CorvanaButton *> m_quick;
    QWidget *m_blocked;
    StyledLabel *m_blockedText;
    QWidget *m_lockedNotice;
    IconButton *m_attach;
    IconButton *m_plan;
    IconButton *m_skill;
    PermissionModeSelector *m_permission;
    AgentModelSelector *m_model;
    StyledLabel *m_counter;
    ComposerSendButton *m_send;
};

} // namespace corvana
