/*
 * Asks the user for a slash command in a dialog and answers it to the caller that is installing a
 * skill. promptSkillCommand loads the registered skills, shows the form and waits; the form's
 * submit() runs refusalFor() on the text and either sets the refusal on the field, without
 * closing, or passes the command to the close callback. Cancelling passes nothing through the same
 * callback.
 */
#include "app/agent/skills/skill_command_prompt.h"

#include "app/agent/skills/skill_commands.h"
#include "app/agent/skills/skill_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/styled_label.h"

#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kDialogWidth = 480;

} // namespace

SkillCommandPromptBody::SkillCommandPromptBody(SkillCommandPrompt request, QList<LocalSkill> skills, OnClose onClose,
                                               QWidget *parent)
    : QWidget(parent)
    , m_skills(std::move(skills))
    , m_onClose(std::move(onClose))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *message = new StyledLabel(messageFor(request), [](const AppPalette &palette) {
        return textStyle(13, 400, palette.textSecondary);
    }, this);
    message->setWordWrap(true);
    message->setLineHeight(1.5);
    message->setObjectName(QStringLiteral("skillPromptMessage"));
    column->addWidget(message);

    FormTextField::Options field;
    field.label = QStringLiteral("斜杠命令");
    field.hint = QStringLiteral("小写字母、数字、- 和 _，如 weekly-report");
    field.text = request.suggestedCommand;
    field.autofocus = true;
    // The first change after an error clears it; nothing is checked while typing.
    field.onChanged = [this](const QString &) {
        // m_field is still null while the field's own constructor runs, so a change reported that
        // early is ignored.
        if (m_field && !m_field->error().isEmpty())
            m_field->setError({});
    };
    field.onSubmitted = [this](const QString &) { submit(); };
    m_field = new FormTextField(std::move(field), this);
    column->addWidget(m_field);

    // The buttons get no parent here; actions() hands them out to be placed.
    m_cancel = new CorvanaButton(QStringLiteral("取消"), [this] {
        // cancel() never suspends, so it has finished when the call returns and the task needs no
        // waiting.
        auto cancelling = cancel();
        Q_UNUSED(cancelling);
    }, CorvanaButtonVariant::secondary, CorvanaButtonSize::small);
    m_install = new CorvanaButton(QStringLiteral("安装"), [this] { submit(); }, CorvanaButtonVariant::primary,
                                  CorvanaButtonSize::small);
}

QList<QWidget *> SkillCommandPromptBody::actions() const
{
    return {m_cancel, m_install};
}

QCoro::Task<> SkillCommandPromptBody::cancel()
{
    if (m_onClose)
        m_onClose(std::nullopt);
    co_return;
}

QString SkillCommandPromptBody::error() const
{
    return m_field->error();
}

std::optional<QString> SkillCommandPromptBody::refusalFor(const QString &text, const QList<LocalSkill> &skills)
{
    // The form is tested first, so the owner search sees only well-formed commands.
    if (!isValidSkillCommand(text))
        return QStringLiteral("命令须为 1–64 位小写字母、数字、- 或 _");
    // Every registered skill counts, the one being reinstalled too.
    if (const std::optional<LocalSkill> owner = findCommandOwner(skills, text, std::nullopt))
        return QStringLiteral("「/") + text + QStringLiteral("」已被技能「") + owner->name + QStringLiteral("」使用");
    return std::nullopt;
}

void SkillCommandPromptBody::submit()
{
    const QString text = m_field->text().trimmed();
    // m_skills is the list from when the dialog was opened; a skill registered since then is not
    // counted.
    if (const std::optional<QString> refusal = refusalFor(text, m_skills)) {
        m_field->setError(*refusal);
        return;
    }
    if (m_onClose)
        m_onClose(text);
}

QString SkillCommandPromptBody::titleFor(SkillCommandPromptReason reason)
{
    return reason == SkillCommandPromptReason::conflict ? QStringLiteral("斜杠命令冲突") : QStringLiteral("设置斜杠命令");
}

QString SkillCommandPromptBody::messageFor(const SkillCommandPrompt &request)
{
    if (request.reason == SkillCommandPromptReason::conflict)
        return QStringLiteral("「/") + request.conflictingCommand.value_or(QString()) + QStringLiteral("」已被技能「")
               + request.conflictingSkillName.value_or(QString())
               + QStringLiteral("」使用。两个技能不能共用同一个命令——请换一个，或取消本次安装。");
    return QStringLiteral("「") + request.skillName + QStringLiteral("」的 SKILL.md 没有给出可用的斜杠命令，已生成默认值，可以修改。");
}

QCoro::Task<std::optional<QString>> promptSkillCommand(QPointer<QWidget> context, SkillCommandPrompt request)
{
    const QList<LocalSkill> skills = SkillStore::instance().loadLocalSkills();
    // The widget may already be gone; the QPointer then reads null and the answer is the same as
    // for a cancel.
    if (!context)
        co_return std::nullopt;
    // Read before the lambda below moves the request away.
    const QString title = SkillCommandPromptBody::titleFor(request.reason);
    // The lambda captures by reference, which works because request and skills live in the
    // coroutine's frame until the wait below is over.
    auto showing = showFormInDialog<QString, SkillCommandPromptBody>(context, title, kDialogWidth, [&](auto closeWith) {
        return new SkillCommandPromptBody(std::move(request), skills, closeWith);
    });
    const std::optional<QString> answer = co_await showing;
    co_return answer;
}

SkillCommandPromptFn skillCommandPromptFor(QWidget *context)
{
    // The returned function may outlive the page, so it holds a QPointer, which turns null when
    // the widget is destroyed, and not the bare pointer.
    QPointer<QWidget> guard(context);
    return [guard](SkillCommandPrompt request) { return promptSkillCommand(guard, std::move(request)); };
}

} // namespace corvana

#include "moc_skill_command_prompt.cpp"
