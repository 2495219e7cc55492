/*
 * Builds the chat input and turns its text, attachments and selected skill into one message for
 * the onSend callback. Outside state arrives through setInputs(), which also swaps drafts when the
 * partner changes. Methods change the members first, refresh the chips where needed, and then call
 * rebuild(), which derives visibility, handlers and looks from those members. send() keeps a copy
 * of what went out in m_lastSent, so that the owner can later clear the field or restore the send.
 * Slash entries load in coroutines that check, after waiting, that the composer still exists and
 * that no newer reload has begun.
 */
#include "app/agent/workspace/view/composer/agent_composer.h"

#include "app/agent/models/agent_model_selector.h"
#include "app/agent/partners/autonomy_widgets.h"
#include "app/agent/skills/skill_store.h"
#include "app/agent/workspace/session/attachments.h"
#include "app/agent/workspace/view/composer/composer_parts.h"
#include "app/core/revision_notifier.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/toast.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace corvana {

namespace {

// The default loader. It wraps a plain call in a task, so that loadSlashCommands() can await it in
// the same way as a loader set from outside.
QCoro::Task<QList<SlashCommandEntry>> installedSlashEntries()
{
    co_return loadSlashCommandEntries();
}

// Clears the editor's own background so that the frame behind it shows through. eventFilter()
// calls it again on a theme event, because a new palette would bring the opaque colours back.
void setComposerTransparent(QWidget *editor)
{
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    editor->setPalette(pal);
}

// The role a toolbar icon shows: the accent while its thing is on.
void tintComposerIcon(IconButton *button, bool accent)
{
    if (accent)
        button->setFixedColors(AppPalette::of(button).accent, QColor());
    else
        button->setFixedColors(QColor(), QColor());
}

IconButton *composerToolButton(Glyph glyph, const QString &id, QWidget *parent)
{
    auto *button = new IconButton(glyph, 18, &AppPalette::textSecondary, parent);
    button->setHitSize(QSize(28, 28));
    button->setObjectName(id);
    button->setAccessibleName(id);
    return button;
}

// A row without a visible bar: the wheel scrolls it sideways.
class SidewaysWheel : public QObject
{
public:
    explicit SidewaysWheel(QScrollArea *scroll) : QObject(scroll), m_scroll(scroll) {}

protected:
    // Sideways movement wins over vertical when both are present. One notch down on a usual mouse
    // gives a vertical delta of -120, so the bar moves by +60; the scroll bar itself limits the
    // value at both ends. Returning true keeps the scroll area from handling the same wheel event
    // again.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }

private:
    QScrollArea *m_scroll;
};

// The scroll area takes ownership of the content, and the wheel filter is its child, so both go
// with it. Hiding the bars does not disable them: their values still move the content.
QScrollArea *horizontalComposerScroll(QWidget *content, int height, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->installEventFilter(new SidewaysWheel(scroll));
    scroll->setFixedHeight(height);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// Creates the controls from top to bottom in the order they appear. Handlers that depend on the
// locked or busy state are not set here but in rebuild(), which reads nearly all of the controls
// and therefore runs after the last one exists.
AgentComposer::AgentComposer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("agent_composer"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new ComposerFrame(this);
    outer->addWidget(m_frame);
    m_opacity = new QGraphicsOpacityEffect(m_frame);
    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    m_frame->setGraphicsEffect(m_opacity);
    m_opacityAnimation = new QVariantAnimation(this);
    m_opacityAnimation->setEasingCurve(motion::easeOut());
    // The effect is switched off at full opacity, so that the frame is then painted directly and
    // not through an off-screen picture. The limit of 0.999 absorbs rounding at the end of the
    // fade. A disabled effect therefore means an opacity of 1.0, which is how lockedOpacity() and
    // rebuild() read it.
    connect(m_opacityAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity->setOpacity(v.toReal());
        m_opacity->setEnabled(v.toReal() < 0.999);
    });

    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(8);

    // Plan banner.
    m_planBanner = new QWidget(m_frame);
    m_planBanner->setObjectName(QStringLiteral("agent_chat_plan_banner"));
    auto *bannerRow = new QHBoxLayout(m_planBanner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->setSpacing(6);
    bannerRow->addWidget(IconButton::mark(Glyph::checklist, 16, &AppPalette::accent, m_planBanner));
    bannerRow->addWidget(new StyledLabel(QStringLiteral("计划模式"),
                                         [](const AppPalette &p) { return textStyle(13, QFont::DemiBold, p.accent); },
                                         m_planBanner));
    auto *bannerClose = new IconButton(Glyph::close, 12, &AppPalette::textTertiary, m_planBanner);
    bannerClose->setHitSize(QSize(20, 20));
    bannerClose->setObjectName(QStringLiteral("agent_chat_plan_banner_close"));
    bannerClose->setAccessibleName(QStringLiteral("退出计划模式"));
    bannerClose->setOnTap([this] { setPlanMode(false); });
    bannerRow->addWidget(bannerClose);
    auto *bannerLine = new StyledLabel(QStringLiteral("Agent 将先制定计划，确认后再执行"),
                                       [](const AppPalette &p) { return AppTextStyles::caption(p); }, m_planBanner);
    bannerLine->setMaxLines(1);
    // With the Ignored policy the text's width does not count towards the layout's minimum, so a
    // narrow window cuts this line instead of being held wide by it.
    bannerLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bannerRow->addWidget(bannerLine, 1);
    column->addWidget(m_planBanner);

    // Attachment chips.
    m_chipHost = new QWidget;
    m_chipRow = new QHBoxLayout(m_chipHost);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(8);
    // This stretch must stay the last item of the row: showAttachments() removes items until one
    // is left and inserts the chips in front of it.
    m_chipRow->addStretch(1);
    m_chipScroll = horizontalComposerScroll(m_chipHost, 48, m_frame);
    m_chipScroll->setObjectName(QStringLiteral("agent_chat_attachments"));
    column->addWidget(m_chipScroll);

    // Selected skill.
    m_skillChip = new QWidget(m_frame);
    m_skillChip->setObjectName(QStringLiteral("agent_chat_skill_chip"));
    auto *skillRow = new QHBoxLayout(m_skillChip);
    skillRow->setContentsMargins(0, 0, 0, 0);
    skillRow->setSpacing(6);
    skillRow->addWidget(IconButton::mark(Glyph::puzzle, 16, &AppPalette::accent, m_skillChip));
    m_skillName = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(13, QFont::DemiBold, p.accent); },
                                  m_skillChip);
    skillRow->addWidget(m_skillName);
    auto *skillClose = new IconButton(Glyph::close, 12, &AppPalette::textTertiary, m_skillChip);
    skillClose->setHitSize(QSize(20, 20));
    skillClose->setObjectName(QStringLiteral("agent_chat_skill_chip_close"));
    skillClose->setAccessibleName(QStringLiteral("取消技能"));
    skillClose->setOnTap([this] { clearSkill(); });
    skillRow->addWidget(skillClose);
    m_skillHint = new StyledLabel(QString(), [](const AppPalette &p) { return AppTextStyles::caption(p); }, m_skillChip);
    m_skillHint->setMaxLines(1);
    m_skillHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    skillRow->addWidget(m_skillHint, 1);
    column->addWidget(m_skillChip);

    m_menu = new SlashMenu([this](const SlashCommandEntry &entry) { selectSkill(entry); }, m_frame);
    column->addWidget(m_menu);

    // The field.
    m_field = new QPlainTextEdit(m_frame);
    m_field->setObjectName(QStringLiteral("agent_chat_input"));
    m_field->setAccessibleName(QStringLiteral("agent_chat_input"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->document()->setDocumentMargin(0);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of typing a tab character.
    m_field->setTabChangesFocus(true);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setFont(textStyle(14, QFont::Normal, QColor()).font);
    setComposerTransparent(m_field);
    m_field->installEventFilter(this);
    m_limiter = new ComposerLengthLimiter(m_field, kComposerMaxChars, [this] { onLimitReached(); });
    connect(m_limiter, &ComposerLengthLimiter::changed, this, &AgentComposer::onTextEdited);
    column->addWidget(m_field);

    // Quick prompts.
    auto *quickHost = new QWidget;
    auto *quickRow = new QHBoxLayout(quickHost);
    quickRow->setContentsMargins(0, 0, 0, 0);
    quickRow->setSpacing(6);
    for (const QString &prompt : quickPrompts()) {
        auto *chip = new CorvanaButton(prompt, {}, CorvanaButtonVariant::secondary, CorvanaButtonSize::small, quickHost);
        chip->setObjectName(QStringLiteral("agent_chat_quick_prompt"));
        m_quick.push_back(chip);
        quickRow->addWidget(chip);
    }
    quickRow->addStretch(1);
    m_quickRow = horizontalComposerScroll(quickHost, 36, m_frame);
    column->addWidget(m_quickRow);

    // Notices.
    auto notice = [this](Glyph glyph, const QString &id, StyledLabel **text) {
        auto *box = new QWidget(m_frame);
        box->setObjectName(id);
        box->setAccessibleName(id);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(IconButton::mark(glyph, 14, &AppPalette::warning, box));
        *text = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.warning); }, box);
        (*text)->setWordWrap(true);
        row->addWidget(*text, 1);
        return box;
    };
    m_blocked = notice(Glyph::hourglass, QStringLiteral("agent_chat_blocked_notice"), &m_blockedText);
    column->addWidget(m_blocked);
    StyledLabel *lockedText = nullptr;
    m_lockedNotice = notice(Glyph::lock, QStringLiteral("agent_chat_locked_notice"), &lockedText);
    lockedText->setText(QStringLiteral("请先处理上方的确认请求"));
    column->addWidget(m_lockedNotice);

    // Toolbar.
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    m_attach = composerToolButton(Glyph::paperClip, QStringLiteral("agent_chat_attachment"), m_frame);
    m_attach->setToolTip(QStringLiteral("添加附件（图片、TXT、MD、CSV、TSV）"));
    toolbar->addWidget(m_attach);
    m_plan = composerToolButton(Glyph::checklist, QStringLiteral("agent_chat_plan_mode"), m_frame);
    toolbar->addWidget(m_plan);
    m_skill = composerToolButton(Glyph::puzzle, QStringLiteral("agent_chat_skill"), m_frame);
    m_skill->setToolTip(QStringLiteral("技能"));
    toolbar->addWidget(m_skill);
    toolbar->addSpacing(2);
    // Reads m_inputs when the mode changes, not when the selector is built, so a callback replaced
    // by setInputs() takes effect without a new selector.
    m_permission = new PermissionModeSelector({}, [this](AgentPermissionMode mode) {
        if (m_inputs.onAutoModeChanged)
            m_inputs.onAutoModeChanged(mode);
    }, m_frame);
    toolbar->addWidget(m_permission);
    m_model = new AgentModelSelector(true, m_frame);
    toolbar->addWidget(m_model);
    toolbar->addStretch(1);
    m_counter = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(12, QFont::Normal, p.textTertiary); },
                                m_frame);
    m_counter->setObjectName(QStringLiteral("agent_chat_char_counter"));
    m_counter->setAccessibleName(QStringLiteral("agent_chat_char_counter"));
    toolbar->addWidget(m_counter);
    toolbar->addSpacing(4);
    m_send = new ComposerSendButton(m_frame);
    toolbar->addWidget(m_send);
    column->addLayout(toolbar);

    // A changed skill set reloads the entries, which may also drop the selected skill if it is no
    // longer listed.
    connect(&skillsChanged(), &RevisionNotifier::changed, this, [this] { auto reloading = reloadSlashCommands(); });
    showAttachments();
    showSkillChip();
    fitFieldHeight();
    rebuild();
    // Last, because a loader that finishes without waiting runs straight on into rebuild().
    auto loading = loadSlashCommands();
}

AgentComposer::~AgentComposer()
{
    // Child widgets and members are torn down after this body. Code that still runs in between and
    // asks isShown() is told to stop.
    m_closed = true;
}

QStringList AgentComposer::quickPrompts()
{
    return {QStringLiteral("今日简报"), QStringLiteral("待确认有几条"), QStringLiteral("查待跟进"),
            QStringLiteral("销售漏斗"), QStringLiteral("客户列表"),     QStringLiteral("今日行动")};
}

// Takes effect from the next load on; the constructor has by then already started one with the
// default loader.
void AgentComposer::setSlashLoader(SlashLoader loader)
{
    m_slashLoader = std::move(loader);
}

void AgentComposer::setInputs(ComposerInputs inputs)
{
    // Copied before the inputs are overwritten, since the old partner's id says where the present
    // content has to be filed.
    const std::optional<QString> previous = m_inputs.partnerId;
    m_inputs = std::move(inputs);
    if (previous != m_inputs.partnerId)
        switchDraft(previous, m_inputs.partnerId);
    rebuild();
}

bool AgentComposer::isShown() const
{
    return !m_closed;
}

int AgentComposer::characterCount() const
{
    return m_limiter->count();
}

QString AgentComposer::currentText() const
{
    return m_field->toPlainText().trimmed();
}

bool AgentComposer::hasContent() const
{
    return !currentText().isEmpty() || !m_attachments.isEmpty();
}

// Tells whether an input method is still composing text at the cursor. Such text is held in the
// block's layout and is not yet part of the document, so toPlainText() does not show it.
bool AgentComposer::preeditActive() const
{
    const QTextBlock block = m_field->textCursor().block();
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

qreal AgentComposer::lockedOpacity() const
{
    return m_opacity->isEnabled() ? m_opacity->opacity() : 1.0;
}

void AgentComposer::setFieldText(const QString &text)
{
    m_field->setPlainText(text);
    // setPlainText() leaves the cursor at the start; moving it to the end lets the user type on
    // after the inserted text.
    QTextCursor end = m_field->textCursor();
    end.movePosition(QTextCursor::End);
    m_field->setTextCursor(end);
}

void AgentComposer::setText(const QString &text)
{
    setFieldText(text);
}

void AgentComposer::setTextAndFocus(const QString &text)
{
    setFieldText(text);
    m_field->setFocus(Qt::OtherFocusReason);
}

void AgentComposer::clearInput()
{
    // Forgetting the partner of the last send means that switchDraft() no longer takes a matching
    // text for one just sent. Attachments and the selected skill are left alone.
    m_lastSent.partnerId.reset();
    setFieldText(QString());
}

// Empties the composer if it still holds exactly the given send, so that anything typed or picked
// since then survives. If "hi" was sent and the field now reads "hi there", nothing is touched.
// Text is compared trimmed. send() runs onSend before it drops the attachments and the skill, so a
// call from inside onSend still sees them in place.
void AgentComposer::clearIfUnchanged(const QString &message)
{
    // "The same objects": the same ids in the same order.
    auto ids = [](const QList<ChatAttachment> &list) {
        QStringList out;
        for (const ChatAttachment &a : list)
            out << a.id;
        return out;
    };
    // Equal when neither side has a skill or both have one with the same id; the first test makes
    // it valid to read the second skill.
    const bool sameSkill = m_selectedSkill.has_value() == m_lastSent.skill.has_value()
        && (!m_selectedSkill || m_selectedSkill->id == m_lastSent.skill->id);
    if (m_lastSent.message != message || currentText() != m_lastSent.text
        || ids(m_attachments) != ids(m_lastSent.attachments) || !sameSkill)
        return;
    m_attachments.clear();
    m_selectedSkill.reset();
    closeMenu();
    m_lastSent.partnerId.reset();
    showAttachments();
    showSkillChip();
    setFieldText(QString());
    rebuild();
}

// Puts back the text and skill of the last send, provided the message is that very send; otherwise
// it returns false and changes nothing. Attachments are not part of this, restoreLastAttachments()
// brings them back.
bool AgentComposer::restoreLastSentText(const QString &message)
{
    if (m_lastSent.message != message)
        return false;
    m_selectedSkill = m_lastSent.skill;
    setFieldText(m_lastSent.text);
    // Done after the text is set, so that a menu brought up by a restored slash text does not stay
    // open.
    closeMenu();
    showSkillChip();
    rebuild();
    return true;
}

void AgentComposer::restoreLastSent(const QString &message)
{
    restoreLastSentText(message);
}

void AgentComposer::restoreLastAttachments(const QList<ChatAttachment> &attachments)
{
    Q_UNUSED(attachments) // the composer's own copy of the send is the one restored
    if (m_lastSent.attachments.isEmpty())
        return;
    // Replaces whatever has been picked since the send; the two lists are not merged.
    m_attachments = m_lastSent.attachments;
    showAttachments();
    rebuild();
}

void AgentComposer::send()
{
    const bool blocked = m_inputs.blockedText && !m_inputs.blockedText->isEmpty();
    const QString trimmed = currentText();
    // Checked here as well as in rebuild(), because Enter reaches send() without going through the
    // button. Attachments alone are enough to send.
    if (m_inputs.locked || blocked || (trimmed.isEmpty() && m_attachments.isEmpty()) || m_inputs.busy)
        return;
    const QString message = composerMessage(trimmed, m_selectedSkill);
    const bool skillSend = m_selectedSkill.has_value();
    // Recorded before onSend runs, since the callback may call clearIfUnchanged() or one of the
    // restore methods, and these compare with or read this record. rawText keeps the untrimmed
    // field for switchDraft().
    m_lastSent.attachments = m_attachments;
    m_lastSent.message = message;
    m_lastSent.text = trimmed;
    m_lastSent.skill = m_selectedSkill;
    m_lastSent.partnerId = m_inputs.partnerId;
    m_lastSent.rawText = m_field->toPlainText();
    auto refreshing = m_cloudRefresh.refresh();
    const QList<ChatAttachment> sent = m_attachments;
    QPointer<AgentComposer> self(this);
    if (m_inputs.onSend) {
        // A copy, because the callback may lead to setInputs(), which would replace the function
        // while it is running. The attachments are copied above so that the callback's list does
        // not depend on the member.
        const auto onSend = m_inputs.onSend;
        onSend(message, sent);
    }
    // The callback may have deleted the composer; no member may be touched after that.
    if (!self)
        return;
    // The field's text is not cleared here. That is left to the owner, through clearInput() or
    // clearIfUnchanged().
    m_selectedSkill.reset();
    m_attachments = QList<ChatAttachment>();
    // A plain send ends plan mode, while a send with a skill leaves it on. The reset comes after
    // onSend, so the callback still finds the mode that applied to this send.
    if (!skillSend)
        m_planMode = false;
    showAttachments();
    showSkillChip();
    rebuild();
}

void AgentComposer::setPlanMode(bool on)
{
    if (m_planMode == on)
        return;
    m_planMode = on;
    rebuild();
}

void AgentComposer::pickAttachments()
{
    if (m_inputs.locked)
        return;
    // Noted before the chooser opens, because its nested loop lets partner switches happen while
    // it is up.
    const std::optional<QString> noted = m_inputs.partnerId;
    QPointer<AgentComposer> self(this);
    // A copy: the chooser's nested loop may delete this composer.
    const QList<ChatAttachment> held = m_attachments;
    // The namespace is needed: inside the class the plain name finds this member function, not the
    // free one.
    const AttachmentPick pick = corvana::pickAttachments(this, held);
    if (!self || !isShown())
        return;
    if (pick.accepted.isEmpty() && pick.refusals.isEmpty())
        return;
    if (m_inputs.partnerId != noted) {
        // The user moved on while the chooser was open: the files wait in the first partner's draft.
        if (noted && !pick.accepted.isEmpty())
            m_drafts.appendAttachments(*noted, pick.accepted);
        return;
    }
    // Files that were accepted but can't be read are set aside and named in the warning, while the
    // readable ones are still added. Two readable files and one unreadable one give two new chips
    // and a single toast.
    QList<ChatAttachment> kept;
    QStringList setAside;
    for (const ChatAttachment &a : pick.accepted) {
        if (isSupportedAttachment(a))
            kept.append(a);
        else
            setAside << a.name;
    }
    QStringList messages;
    if (!pick.refusals.isEmpty())
        messages << QStringLiteral("已跳过：") + pick.refusals.join(QStringLiteral("；"));
    if (!setAside.isEmpty())
        messages << QStringLiteral("暂不支持读取 ") + setAside.join(QStringLiteral("、"))
                + QStringLiteral(" 的内容，请另存为图片或 TXT / MD / CSV 后重试");
    // Refusals and unreadable files share one toast, one line each, so a mixed pick does not stack
    // up two.
    if (!messages.isEmpty()) {
        TitleOption title;
        title.title = QStringLiteral("部分附件未添加");
        showWarningToast(this, messages.join(QLatin1Char('\n')), title);
    }
    if (!kept.isEmpty()) {
        m_attachments.append(kept);
        showAttachments();
        rebuild();
    }
}

void AgentComposer::removeAttachment(const QString &id)
{
    const qsizetype before = m_attachments.size();
    m_attachments.removeIf([&id](const ChatAttachment &a) { return a.id == id; });
    // An unchanged size means that the id was not in the list, and then there is nothing to
    // redraw.
    if (m_attachments.size() == before)
        return;
    showAttachments();
    rebuild();
}

void AgentComposer::selectSkill(const SlashCommandEntry &entry)
{
    // Copied first, because entry may refer to an element of m_menuEntries, as it does when Enter
    // picks the first match. closeMenu() below clears that list, so entry must not be read after
    // this line.
    m_selectedSkill = entry;
    // A field that holds just the slash word was typed to find the skill and is emptied. Any other
    // text is the user's request and stays.
    if (isBareSlashWord(m_field->toPlainText()))
        setFieldText(QString());
    closeMenu();
    showSkillChip();
    rebuild();
}

void AgentComposer::clearSkill()
{
    if (!m_selectedSkill)
        return;
    m_selectedSkill.reset();
    showSkillChip();
    rebuild();
}

QCoro::Task<> AgentComposer::openSkillPicker()
{
    QPointer<AgentComposer> self(this);
    auto opening = SkillPickerDialog::open(this);
    const std::optional<SlashCommandItem> chosen = co_await opening;
    // Covers a composer that went away while the dialog was open as well as a cancelled dialog,
    // which leaves the selected skill as it was.
    if (!self || !self->isShown() || !chosen)
        co_return;
    self->selectSkill(*chosen);
    auto loading = self->loadSlashCommands();
    co_await loading;
}

// Works in two ways. Without a generation the result is stored and the query and controls are
// refreshed here. With one, the result is stored just when no newer reload has begun, and the
// refresh is left to reloadSlashCommands(). If reloads 1 and 2 overlap and 1 finishes last, it
// finds the counter at 2 and its entries are dropped.
QCoro::Task<> AgentComposer::loadSlashCommands(std::optional<int> generation)
{
    QPointer<AgentComposer> self(this);
    auto loading = m_slashLoader ? m_slashLoader() : installedSlashEntries();
    // From here on members are reached through self, because the composer may have been deleted
    // during the wait.
    QList<SlashCommandEntry> loaded = co_await loading;
    if (!self || !self->isShown())
        co_return;
    if (generation && self->m_reloadGeneration != *generation)
        co_return;
    self->m_skills = std::move(loaded);
    if (!generation) {
        self->runSlashQuery();
        self->rebuild();
    }
}

QCoro::Task<> AgentComposer::reloadSlashCommands()
{
    const int generation = ++m_reloadGeneration;
    QPointer<AgentComposer> self(this);
    auto loading = loadSlashCommands(generation);
    co_await loading;
    // The load does not report whether it stored its result, so the generation is compared again
    // before the entries are used.
    if (!self || !self->isShown() || self->m_reloadGeneration != generation)
        co_return;
    // A selected skill that is missing from the new entries is dropped, so that the next message
    // is not built with it.
    if (self->m_selectedSkill) {
        const QString id = self->m_selectedSkill->id;
        const bool listed = std::any_of(self->m_skills.cbegin(), self->m_skills.cend(),
                                        [&id](const SlashCommandEntry &e) { return e.id == id; });
        if (!listed) {
            self->m_selectedSkill.reset();
            self->showSkillChip();
        }
    }
    self->runSlashQuery();
    self->rebuild();
}

// Matches the field's text against the loaded entries and sets the menu's state. It changes the
// flag and the entries; showing or hiding the menu widget is done by rebuild(), so callers run
// that afterwards.
void AgentComposer::runSlashQuery()
{
    const QList<SlashCommandEntry> entries = slashQuery(m_field->toPlainText(), m_skills);
    if (entries.isEmpty()) {
        if (m_menuShown || !m_menuEntries.isEmpty())
            closeMenu();
        return;
    }
    // Id, command key and name joined make one key per row. When typing another letter leaves the
    // same keys in the same order, the menu's rows are not set again.
    auto ids = [](const QList<SlashCommandEntry> &list) {
        QStringList out;
        for (const SlashCommandEntry &e : list)
            out << e.id + QLatin1Char('|') + e.commandKey + QLatin1Char('|') + e.name;
        return out;
    };
    if (ids(entries) != ids(m_menuEntries))
        m_menu->setEntries(entries);
    m_menuEntries = entries;
    m_menuShown = true;
}

void AgentComposer::closeMenu()
{
    // Just the flag goes down here; the widget is hidden by the next rebuild(). The entries are
    // cleared too, so Enter can't pick an old match.
    m_menuShown = false;
    if (!m_menuEntries.isEmpty()) {
        m_menuEntries.clear();
        m_menu->setEntries({});
    }
}

void AgentComposer::onTextEdited()
{
    // Dropping below the limit arms the warning again. While the text stays full, onLimitReached()
    // shows no second toast however many keys are pressed.
    if (m_limiter->count() < kComposerMaxChars)
        m_limitToastShown = false;
    runSlashQuery();
    fitFieldHeight();
    rebuild();
}

void AgentComposer::onLimitReached()
{
    if (m_limitToastShown || !isShown())
        return;
    m_limitToastShown = true;
    TitleOption title;
    title.title = QStringLiteral("已达字数上限");
    showWarningToast(this, QStringLiteral("消息最多 2000 字，超出部分未输入"), title);
}

void AgentComposer::showAttachments()
{
    // Stops at one item, the trailing stretch. deleteLater() is needed because this may run inside
    // a chip's own remove handler, by way of removeAttachment(); deleting the chip at once would
    // destroy the handler while it runs. The layout item has no such tie and is deleted directly.
    while (m_chipRow->count() > 1) {
        QLayoutItem *item = m_chipRow->takeAt(0);
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    int at = 0;
    for (const ChatAttachment &a : m_attachments) {
        // The handler holds its own copy of the id, since the attachment it came from is gone from
        // the list once it is removed.
        const QString id = a.id;
        auto *chip = new ComposerAttachmentChip(a, [this, id] { removeAttachment(id); }, m_chipHost);
        m_chipRow->insertWidget(at++, chip);
    }
    m_chipScroll->setVisible(!m_attachments.isEmpty());
}

QList<ComposerAttachmentChip *> AgentComposer::attachmentChips() const
{
    QList<ComposerAttachmentChip *> out;
    // The stretch has no widget, so the cast yields null and it is skipped. Chips that wait for
    // deletion have already left the row and are not listed.
    for (int i = 0; i < m_chipRow->count(); ++i)
        if (auto *chip = qobject_cast<ComposerAttachmentChip *>(m_chipRow->itemAt(i)->widget()))
            out.append(chip);
    return out;
}

void AgentComposer::showSkillChip()
{
    m_skillChip->setVisible(m_selectedSkill.has_value());
    if (!m_selectedSkill)
        return;
    m_skillName->setText(m_selectedSkill->name);
    const QString hint = m_selectedSkill->localCommand;
    // A command with a "<" is taken to carry parameter placeholders and is shown as it stands:
    // "/report <month>" becomes "参数提示：/report <month>". Otherwise the line says that this turn
    // follows the named skill.
    m_skillHint->setPlainText(hint.contains(QLatin1Char('<')) ? QStringLiteral("参数提示：") + hint
                                                               : QStringLiteral("本轮对话按「") + m_selectedSkill->name
                                                                     + QStringLiteral("」执行"));
}

// Files the present content under the partner being left and loads what is stored for the new one.
// With no partner before, nothing is filed and the content is simply replaced. With no partner
// after, the composer ends up empty.
void AgentComposer::switchDraft(const std::optional<QString> &from, const std::optional<QString> &to)
{
    if (from == to)
        return;
    if (from) {
        ComposerDraft draft;
        // Untrimmed, so that a later restore gives back the exact text; for that reason it is
        // compared with rawText and not with the trimmed text of the last send.
        draft.text = m_field->toPlainText();
        // A text that was just sent is not kept as a draft.
        if (m_lastSent.partnerId == from && draft.text == m_lastSent.rawText)
            draft.text.clear();
        draft.attachments = m_attachments;
        draft.skill = m_selectedSkill;
        draft.planMode = m_planMode;
        m_drafts.store(*from, std::move(draft));
    }
    // The record of the last send belongs to the partner just left and must not hide an equal text
    // typed for the next one.
    m_lastSent.partnerId.reset();
    restoreDraft(to ? m_drafts.take(*to) : std::nullopt);
}

// Without a draft every part is reset, so nothing of the previous partner stays behind. The
// controls are not refreshed here; setInputs() calls rebuild() after the switch.
void AgentComposer::restoreDraft(const std::optional<ComposerDraft> &draft)
{
    m_attachments = draft ? draft->attachments : QList<ChatAttachment>();
    m_selectedSkill = draft ? draft->skill : std::nullopt;
    m_planMode = draft && draft->planMode;
    setFieldText(draft ? draft->text : QString());
    showAttachments();
    showSkillChip();
    runSlashQuery();
}

// Asks for a new line limit when 40 % of the window's height differs from the last measurement.
// measureFieldHeight() ends in rebuild(), which comes back here; the stored height then matches
// and the cycle stops.
void AgentComposer::checkFieldHeight()
{
    const QWidget *win = window();
    const qreal height = (win ? win->height() : 0) * 0.4;
    if (m_maxLines && m_measuredHeight && qFuzzyCompare(*m_measuredHeight, height))
        return;
    // rebuild() runs on every edit, so one pending measurement has to stand for all the calls
    // until it has run.
    if (m_measureScheduled)
        return;
    m_measureScheduled = true;
    QPointer<AgentComposer> self(this);
    // After the next frame, when the field is laid out.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->measureFieldHeight();
    });
}

void AgentComposer::measureFieldHeight()
{
    // Reset before the early returns; otherwise a measurement that gave up would block all later
    // ones.
    m_measureScheduled = false;
    if (!isShown())
        return;
    const qreal height = window()->height() * 0.4;
    const qreal lineHeight = QFontMetricsF(m_field->font()).lineSpacing();
    if (lineHeight <= 0)
        return;
    // With a window 800 high and lines of 20, the field may take 320, which is 16 lines, less one
    // gives 15. A very low window still allows two.
    m_maxLines = qMax(2, static_cast<int>(height / lineHeight) - 1);
    m_measuredHeight = height;
    fitFieldHeight();
    rebuild();
}

// Sets the field as high as its text, between one line and m_maxLines; beyond that it scrolls.
// Until the first measurement the limit is one line.
void AgentComposer::fitFieldHeight()
{
    const int lineHeight = QFontMetrics(m_field->font()).lineSpacing();
    int lines = 0;
    const int width = qMax(1, m_field->viewport()->width());
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        // The layout's own line count is used once the field is visible and laid out. Before that
        // it is estimated from the text's width: 950 in a field 400 wide gives 2.375, rounded up
        // to 3. An empty paragraph counts as one line.
        if (layout && layout->lineCount() > 0 && m_field->isVisible())
            lines += layout->lineCount();
        else
            lines += qMax(1, static_cast<int>(std::ceil(QFontMetricsF(m_field->font()).horizontalAdvance(block.text())
                                                        / width)));
    }
    lines = qBound(1, lines, m_maxLines.value_or(1));
    const int target = lines * lineHeight + 4;
    // Setting the height anew can trigger another resize, which calls this method again, so an
    // unchanged target is left alone.
    if (m_field->height() != target || m_field->minimumHeight() != target)
        m_field->setFixedHeight(target);
}

void AgentComposer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width wraps the text differently, so the line count is taken again before rebuild()
    // shares out the toolbar.
    fitFieldHeight();
    rebuild();
}

// Brings all controls in line with m_inputs and the members. It may be called at any time and
// repeatedly, on every keystroke for instance, so many steps compare with the present state before
// they set anything.
void AgentComposer::rebuild()
{
    checkFieldHeight();
    const int count = m_limiter->count();
    const bool locked = m_inputs.locked;
    const bool busy = m_inputs.busy;
    const bool blocked = m_inputs.blockedText && !m_inputs.blockedText->isEmpty();
    const bool content = hasContent();

    // 60 % while locked, faded over 200 ms.
    const qreal targetOpacity = locked ? 0.6 : 1.0;
    const qreal nowOpacity = m_opacity->isEnabled() ? m_opacity->opacity() : 1.0;
    const bool animating = m_opacityAnimation->state() == QAbstractAnimation::Running;
    // A fade starts unless the target is already reached or a running fade is heading there. An
    // unlock in the middle of a fade, at 0.8 say, stops it and goes from 0.8 to 1.0 without a
    // jump.
    if (!qFuzzyCompare(nowOpacity, targetOpacity)
        && !(animating && qFuzzyCompare(m_opacityAnimation->endValue().toReal(), targetOpacity))) {
        m_opacityAnimation->stop();
        const int ms = motion::duration(200);
        // A duration of zero means no motion, so the end state is set directly, including the
        // switch that the animation's handler would otherwise flip.
        if (ms == 0) {
            m_opacity->setOpacity(targetOpacity);
            m_opacity->setEnabled(targetOpacity < 0.999);
        } else {
            m_opacityAnimation->setDuration(ms);
            m_opacityAnimation->setStartValue(nowOpacity);
            m_opacityAnimation->setEndValue(targetOpacity);
            m_opacityAnimation->start();
        }
    }

    m_field->setEnabled(!locked);
    const QString placeholder = locked ? QStringLiteral("请先处理上方的确认请求")
        : m_selectedSkill             ? QStringLiteral("按「") + m_selectedSkill->name + QStringLiteral("」描述你的需求…")
                                      : QStringLiteral("输入消息…");
    if (m_field->placeholderText() != placeholder)
        m_field->setPlaceholderText(placeholder);

    // Plan mode can be on without its banner: when the agent is not on the device the flag is
    // kept, but neither the banner nor the toolbar button is shown.
    m_planBanner->setVisible(m_planMode && m_inputs.onDeviceAgent);
    m_menu->setVisible(m_menuShown);

    const bool quickOn = !locked && !busy;
    for (CorvanaButton *chip : m_quick) {
        // The handler is exchanged when the state flips, and not on each rebuild. It looks the
        // callback up in m_inputs when pressed, so newer inputs need no new handler.
        if (chip->isActive() == quickOn)
            continue;
        const QString text = chip->label();
        chip->setOnPressed(quickOn ? std::function<void()>([this, text] {
            if (m_inputs.onQuickPrompt) {
                // Copied for the same reason as in send(): the callback may replace m_inputs while
                // it runs.
                const auto onQuickPrompt = m_inputs.onQuickPrompt;
                onQuickPrompt(text);
            }
        })
                                   : std::function<void()>());
    }

    m_blocked->setVisible(blocked);
    if (blocked && m_blockedText->text() != *m_inputs.blockedText)
        m_blockedText->setText(*m_inputs.blockedText);
    // The notice appears when something is waiting to be sent; an empty locked composer has the
    // same words as its placeholder.
    m_lockedNotice->setVisible(locked && content);

    // Equality is the mismatch here: locked with a handler still set, or unlocked without one. In
    // both cases the handler is exchanged; otherwise it stays.
    if (m_attach->hasAction() == locked)
        m_attach->setOnTap(locked ? std::function<void()>() : std::function<void()>([this] { pickAttachments(); }));
    tintComposerIcon(m_attach, !m_attachments.isEmpty());
    // Must come before the width sum below, which leaves out hidden buttons.
    m_plan->setVisible(m_inputs.onDeviceAgent && !locked);
    if (!m_plan->hasAction())
        m_plan->setOnTap([this] { setPlanMode(!m_planMode); });
    m_plan->setToolTip(m_planMode ? QStringLiteral("退出计划模式") : QStringLiteral("计划模式（先制定计划再执行）"));
    tintComposerIcon(m_plan, m_planMode);
    if (m_skill->hasAction() == locked)
        m_skill->setOnTap(locked ? std::function<void()>()
                                 : std::function<void()>([this] { auto picking = openSkillPicker(); }));
    tintComposerIcon(m_skill, m_selectedSkill.has_value());

    // The two selectors share what the other controls leave.
    const int windowWidth = window() ? window()->width() : width();
    const QMargins margins = m_frame->layout()->contentsMargins();
    int others = margins.left() + margins.right() + m_send->width() + 40;
    for (const QWidget *w : {static_cast<QWidget *>(m_attach), static_cast<QWidget *>(m_plan), static_cast<QWidget *>(m_skill)})
        if (!w->isHidden())
            others += w->sizeHint().width() + 4;
    // Tests the count instead of the label, whose visibility is updated further down.
    if (count >= kComposerCounterFrom)
        others += m_counter->sizeHint().width() + 6;
    // Never below zero. In a frame 600 wide with 240 taken by the other controls, 360 remain and
    // the share is 180.
    const int available = qMax(0, m_frame->width() - others);
    const int share = available / 2;
    PermissionModeSelector::State selector;
    selector.level = m_inputs.autoMode;
    selector.enabled = !m_inputs.settingsSaving && !locked;
    selector.trustAllowed = m_inputs.trustAutoAllowed;
    selector.localMode = m_inputs.onDeviceAgent;
    // A frame without a width has not been laid out yet, so no limit is passed instead of a share
    // of zero.
    selector.labelWidth = PermissionModeSelector::labelWidthFor(m_frame->width() > 0 ? std::optional<int>(share)
                                                                                     : std::nullopt);
    selector.compact = PermissionModeSelector::compactFor(windowWidth, selector.labelWidth);
    const PermissionModeSelector::State &shown = m_permission->state();
    if (shown.level != selector.level || shown.enabled != selector.enabled || shown.trustAllowed != selector.trustAllowed
        || shown.localMode != selector.localMode || shown.compact != selector.compact
        || shown.labelWidth != selector.labelWidth)
        m_permission->setState(selector);
    // The model chip does not elide its parts: it keeps its width and the
    // permission selector folds to its icon first.
    if (m_model->minimumWidth() != m_model->sizeHint().width())
        m_model->setMinimumWidth(m_model->sizeHint().width());
    m_model->setComposerEnabled(!m_inputs.settingsSaving && !locked);

    m_counter->setVisible(count >= kComposerCounterFrom);
    if (count >= kComposerCounterFrom) {
        const QString text = QString::number(count) + QStringLiteral("/") + QString::number(kComposerMaxChars);
        if (m_counter->text() != text)
            m_counter->setText(text);
        const bool full = count >= kComposerMaxChars;
        // The style is changed just when the count reaches the limit or falls below it again, not
        // with each character.
        if (full != m_counterFull) {
            m_counterFull = full;
            m_counter->setStyleFn(full ? StyledLabel::StyleFn([](const AppPalette &p) { return textStyle(12, QFont::Medium, p.warning); })
                                       : StyledLabel::StyleFn([](const AppPalette &p) { return textStyle(12, QFont::Normal, p.textTertiary); }));
        }
    }

    // The order sets the priority: a block wins over a running turn, and that over the normal send
    // button. A running turn without a stop callback shows the sending look with no handler. In
    // the idle look the handler is set when there is content and the composer is not locked.
    if (blocked) {
        m_send->setLook(ComposerSendButton::Look::blocked, content, *m_inputs.blockedText, {});
    } else if (!busy) {
        m_send->setLook(ComposerSendButton::Look::idle, content, QStringLiteral("发送（Enter）"),
                        content && !locked ? std::function<void()>([this] { send(); }) : std::function<void()>());
    } else if (!m_inputs.onStop) {
        m_send->setLook(ComposerSendButton::Look::sending, content, QStringLiteral("发送中…"), {});
    } else {
        m_send->setLook(ComposerSendButton::Look::stop, content, QStringLiteral("停止生成"), [this] {
            if (m_inputs.onStop) {
                const auto onStop = m_inputs.onStop;
                onStop();
            }
        });
    }
}

// Handles plain Enter, focus and theme changes of the field; everything not answered with true
// goes on to the field as usual.
bool AgentComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // The keypad's key is Qt::Key_Enter, a different code, and is left to the field.
            if (key->key() != Qt::Key_Return)
                break;
            // Enter with a modifier is not a send and goes on to the field.
            if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                break;
            // While an input method is composing, Enter belongs to it and must not send half-typed
            // text. This test comes before the one for repeats, so a held key is left to the input
            // method as well.
            if (preeditActive())
                break;
            // Enter held down: the first press sent, the repeats would type line breaks.
            if (key->isAutoRepeat())
                return true;
            // An open menu takes Enter first and selects its first match; sending then needs
            // another press.
            if (m_menuShown && !m_menuEntries.isEmpty()) {
                selectSkill(m_menuEntries.first());
                return true;
            }
            // The send may end in the composer's deletion, so nothing of it is used afterwards.
            send();
            return true;
        }
        case QEvent::FocusIn:
            m_frame->setFocused(true);
            {
                // Focus is a moment to bring the slash entries up to date. Quick changes of focus
                // may overlap their loads; the generation counter lets the newest one win.
                auto reloading = reloadSlashCommands();
            }
            break;
        case QEvent::FocusOut:
            m_frame->setFocused(false);
            break;
        default:
            if (isThemeEvent(event))
                setComposerTransparent(m_field);
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvana

#include "moc_agent_composer.cpp"
