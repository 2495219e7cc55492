/*
 * Builds the surroundings the skill tests run in: a signed-in client talking to a fake backend,
 * package folders on disk, scripted answers to the command prompt, and a themed window for
 * widgets. SkillsFixture resets the process-wide singletons when it is built and clears the
 * session when it goes, so tests take turns with that state. The remaining helpers read what a
 * window shows (labels, toasts, dialog buttons) or save it as a picture.
 */
#include "skills_fixture.h"

#include "app/agent/skills/skill_store.h"
#include "app/core/api_client.h"
#include "app/core/http/http_client.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/core/service_locator.h"
#include "app/core/token_store.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/toast.h"
#include "tests/support/dialog_body.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace corvana::test {

// The order matters: singletons are reset before ServiceLocator::init, both clients get the fake
// backend's address before the session is saved, and the in-memory token store is in place before
// any token is written.
SkillsFixture::SkillsFixture(const QString &role, const QString &tenantType)
    : backend(std::make_unique<FakeBackend>())
{
    Logger::resetForTests();
    SkillStore::resetInstanceForTests(support());
    ServiceLocator::resetForTests();
    runTask(ServiceLocator::init());
    ServiceLocator::sharedClient().setBaseUrl(backend->baseUrl());
    ApiClient::instance().setBaseUrl(backend->baseUrl());
    TokenStore::install(std::make_shared<InMemoryTokenStore>());
    ApiClient::SessionUpdate update;
    update.tenantId = QStringLiteral("t1");
    update.tenantName = QStringLiteral("团队空间");
    update.tenantType = tenantType;
    update.deviceId = QStringLiteral("dev-1");
    update.token = QStringLiteral("tok-1");
    update.role = role;
    runTask(ApiClient::instance().saveSession(update));
    runTask(saveAuthToken(QStringLiteral("tok-1")));
    // Restoring what was just saved signs the client in from the stored session, as a start of the
    // application would.
    runTaskValue(ApiClient::instance().restoreSession());
    ApiClient::instance().setDeviceId(QStringLiteral("dev-1"));
}

// The body runs before the members are destroyed, so the session is cleared while the home folder
// and the backend still exist.
SkillsFixture::~SkillsFixture()
{
    runTask(ApiClient::instance().clearSession());
}

// Creates only the package folder itself, so the keys should be plain file names; a file that
// cannot be opened is left out without a report.
QString SkillsFixture::package(const QString &name, const QMap<QString, QByteArray> &files) const
{
    const QString folder = env.path(QStringLiteral("packages/") + name);
    QDir().mkpath(folder);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + QLatin1Char('/') + it.key());
        if (file.open(QIODevice::WriteOnly))
            file.write(it.value());
    }
    return folder;
}

QStringList SkillsFixture::cloneFolders() const
{
    // Returns bare names, not paths, and includes hidden entries and plain files.
    return QDir(privateTempFolder()).entryList({QStringLiteral("corvana_skill_*")}, QDir::AllEntries | QDir::Hidden);
}

// The returned function refers to this object, which must outlive it. Answers are used up from the
// front: with one text in the list, the first prompt gets it and later ones get a cancel.
SkillCommandPromptFn ScriptedPrompt::fn()
{
    return [this](SkillCommandPrompt request) -> QCoro::Task<std::optional<QString>> {
        asked.append(request);
        std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
        co_return answer;
    };
}

QByteArray skillMd(const QString &frontMatter, const QString &body)
{
    return (QStringLiteral("---\n") + frontMatter + QStringLiteral("\n---\n") + body).toUtf8();
}

// Members are built in the order of their declaration, controller, window, provider, so both
// pointers passed to the provider refer to finished objects.
ThemedHost::ThemedHost(bool dark, QSize size)
    : controller(dark ? AppThemeMode::dark : AppThemeMode::light)
    , provider(&controller, &window)
{
    window.resize(size);
    window.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
}

bool ThemedHost::show()
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *word : list)
        out.append(QString::fromUtf8(word));
    return out;
}

// Adding the dialog to the layout also makes it a child of the window, which then owns it.
void ThemedHost::place(QWidget *dialog, const QList<QWidget *> &actions)
{
    window.layout()->addWidget(dialog);
    keepActions(dialog, actions);
}

bool savePicture(QWidget *window, const QString &fileName)
{
    // Lets pending layout and paint events run, so the picture shows the settled state.
    QTest::qWait(30);
    return window->grab().save(artifactPath(fileName));
}

LocalSkill makeLocalSkill(const QString &id, const QString &name, const QString &command, bool enabled,
                          const QString &group, const QString &description)
{
    LocalSkill skill;
    skill.id = id;
    skill.name = name;
    skill.command = command;
    skill.enabled = enabled;
    skill.group = group;
    skill.description = description;
    return skill;
}

QString visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisibleTo(root->window()))
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

// Any widget in the window will do as the argument. Toasts come before banners, and a banner adds
// two entries, so one of each gives three texts.
QStringList toastMessages(const QWidget *window)
{
    QStringList texts;
    for (const ToastView *toast : window->window()->findChildren<ToastView *>())
        texts << toast->message();
    // The short notices (success, info, error) are banners: title, then the text.
    for (const NoticeBanner *banner : window->window()->findChildren<NoticeBanner *>())
        texts << banner->title() << banner->message();
    return texts;
}

// The label must match exactly and the button must be on screen; without an open dialog the result
// is null.
CorvanaButton *dialogButton(const QString &label)
{
    DialogRoute *route = DialogRoute::topmost();
    if (!route)
        return nullptr;
    for (CorvanaButton *button : route->findChildren<CorvanaButton *>())
        if (button->label() == label && button->isVisible())
            return button;
    return nullptr;
}

} // namespace corvana::test
