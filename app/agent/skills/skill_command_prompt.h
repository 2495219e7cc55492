#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/skill_installer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

class CorvanaButton;
class FormTextField;

// The body of the slash-command dialog: one field, checked against the command
// rule and every registered skill on submit.
class SkillCommandPromptBody : public QWidget
{
    Q_OBJECT
public:
    using OnClose = std::function<void(std::optional<QString>)>;

    SkillCommandPromptBody(SkillCommandPrompt request, QList<LocalSkill> skills, OnClose onClose,
                           QWidget *parent = nullptr);

    [[nodiscard]] QList<QWidget *> actions() const;
    QCoro::Task<> cancel();
    void submit();

    [[nodiscard]] FormTextField *field() const { return m_field; }
    [[nodiscard]] CorvanaButton *installButton() const { return m_install; }
    [[nodiscard]] QString error() const;

    [[nodiscard]] static QString titleFor(SkillCommandPromptReason reason);
    [[nodiscard]] static QString messageFor(const SkillCommandPrompt &request);
    // The refusal for the text (trimmed), or nothing when it may be taken.
    [[nodiscard]] static std::optional<QString> refusalFor(const QString &text, const QList<LocalSkill> &skills);

private:
    QList<LocalSkill> m_skills;
    OnClose m_onClose;
    FormTextField *m_field = nullptr;
    CorvanaButton *m_cancel = nullptr;
    CorvanaButton *m_install = nullptr;
};

// Shows the dialog over `context` and answers the trimmed command, or nothing
// on cancel, close, or when `context` has gone before it could be shown.
QCoro::Task<std::optional<QString>> promptSkillCommand(QPointer<QWidget> context, SkillCommandPrompt request);
// The prompt the screens hand to the installer, bound to their page.
[[nodiscard]] SkillCommandPromptFn skillCommandPromptFor(QWidget *context);

} // namespace corvana
