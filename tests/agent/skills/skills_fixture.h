#pragma once

#include "app/agent/skills/skill_installer.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QList>
#include <QMap>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <memory>

namespace corvana {
class CorvanaButton;
}

namespace corvana::test {

// A private home, the skill store in its application support folder, and a
// fake backend the client is signed in to (as owner unless told).
struct SkillsFixture
{
    explicit SkillsFixture(const QString &role = QStringLiteral("owner"), const QString &tenantType = QStringLiteral("team"));
    ~SkillsFixture();

    [[nodiscard]] QString support() const { return env.path(QStringLiteral("support")); }
    // A package folder with these files (name → content) under the home.
    [[nodiscard]] QString package(const QString &name, const QMap<QString, QByteArray> &files) const;
    // The folders in the private temporary folder whose name starts "corvana_skill_".
    [[nodiscard]] QStringList cloneFolders() const;

    TestEnv env;
    std::unique_ptr<FakeBackend> backend;
};

// Answers each prompt with the next answer (nothing = cancel) and records the requests.
struct ScriptedPrompt
{
    QList<SkillCommandPrompt> asked;
    QList<std::optional<QString>> answers;
    [[nodiscard]] SkillCommandPromptFn fn();
};

// SKILL.md with this front matter body between the fences.
[[nodiscard]] QByteArray skillMd(const QString &frontMatter, const QString &body = QStringLiteral("# 指令\n"));

struct ThemedHost
{
    ThemedHost(bool dark, QSize size);
    bool show();
    // A dialog body built outside its frame, placed in the window with its
    // action buttons kept (keepActions).
    void place(QWidget *dialog, const QList<QWidget *> &actions);

    ThemeController controller;
    QWidget window;
    ThemeProvider provider;
};

// UTF-8 literals as a list (the build forbids the implicit conversion).
[[nodiscard]] QStringList words(std::initializer_list<const char *> list);

// The window with any dialog over it, saved under test-artifacts.
bool savePicture(QWidget *window, const QString &fileName);

// A registered skill.
[[nodiscard]] LocalSkill makeLocalSkill(const QString &id, const QString &name, const QString &command,
                                        bool enabled = true, const QString &group = {},
                                        const QString &description = {});
// The texts of the labels visible under `root`, one a line.
[[nodiscard]] QString visibleTexts(const QWidget *root);
// The messages of the toasts over `window`.
[[nodiscard]] QStringList toastMessages(const QWidget *window);
// The button with this label on the topmost dialog, if any.
[[nodiscard]] CorvanaButton *dialogButton(const QString &label);

template<typename T>
T *topmostDialogContent()
{
    DialogRoute *route = DialogRoute::topmost();
    return route ? route->findChild<T *>() : nullptr;
}

} // namespace corvana::test
