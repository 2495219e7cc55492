/*
 * Sets up what a composer needs to run in a test and records what it hands over. ComposerFixture
 * prepares the process-wide services and the file chooser; ComposerHost then builds one composer
 * in a themed window and passes it a ComposerInputs value. Tests declare the fixture before the
 * host, so the host is destroyed first, while those services are still in place. A test changes
 * host.inputs and calls feed() to make the change take effect.
 */
#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/skill_store.h"
#include "app/agent/workspace/view/composer/agent_composer.h"
#include "app/core/api_client.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/core/service_locator.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "tests/agent/workspace/workspace_backend_fixture.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace corvana::test {

// A private home with the skill registry, the fake backend behind the shared
// client (signed in on request) and the file chooser replaced: each pick
// answers `nextPick`, after running `duringPick` as if the user did
// something while the dialog was open.
struct ComposerFixture
{
    // The preferences and skill stores are moved to paths inside env before ServiceLocator::init()
    // runs, so the services do not start on files from an earlier test.
    explicit ComposerFixture(bool signedIn = false)
    {
        Logger::resetForTests();
        PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
        SkillStore::resetInstanceForTests(env.path(QStringLiteral("support")));
        ServiceLocator::resetForTests();
        runTask(ServiceLocator::init());
        ApiClient &api = ApiClient::instance();
        api.setBaseUrl(backend.baseUrl());
        api.setDeviceId(QStringLiteral("dev-1"));
        if (signedIn) {
            api.session().tenantId = QStringLiteral("t-1");
            api.setAuthorizationToken(QStringLiteral("tok"));
            api.session().isLoggedIn = true;
        }
        QDir().mkpath(env.path(QStringLiteral("files")));
        setOpenFileChooser([this](QWidget *, const FilePickerRequest &request) {
            chooserRequests.append(request);
            // Both values are used up by one pick. The callback is moved out before it runs, so a
            // pick made from inside it would not start it again. nextPick is read afterwards, so
            // the callback can still change the answer.
            if (duringPick)
                std::exchange(duringPick, {})();
            return std::exchange(nextPick, {});
        });
    }
    // The chooser goes first because its lambda points at this object. The rest undoes the
    // sign-in, the flags and the stores, so the next test does not inherit them.
    ~ComposerFixture()
    {
        setOpenFileChooser({});
        ApiClient::instance().session().isLoggedIn = false;
        ApiClient::instance().session().tenantId.reset();
        FeatureFlags::resetAll();
        UserTierState::reset();
        ServiceLocator::resetForTests();
        PreferencesStore::resetInstanceForTests();
    }
    // The chooser lambda holds the address of this object, so a copy would still be served from
    // the original.
    ComposerFixture(const ComposerFixture &) = delete;
    ComposerFixture &operator=(const ComposerFixture &) = delete;

    // A file under files/ with these bytes; its path.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        const QString path = env.path(QStringLiteral("files/") + name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(bytes);
        return path;
    }
    // A file of `size` bytes without writing them (a sparse file).
    QString sizedFile(const QString &name, qint64 size) const
    {
        const QString path = file(name, QByteArray());
        // Growing the empty file sets its length alone, which keeps tests with very large sizes
        // quick.
        QFile::resize(path, size);
        return path;
    }
    QString image(const QString &name, QSize size, const char *format = "PNG") const
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        const QString path = env.path(QStringLiteral("files/") + name);
        // The format is passed explicitly and wins over the file's suffix, so a .jpg name needs
        // "JPEG" here to hold JPEG data.
        picture.save(path, format);
        return path;
    }

    // Declared first, so the private home exists before the backend and outlives it.
    TestEnv env;
    FakeBackend backend;
    QStringList nextPick;
    std::function<void()> duringPick;
    QList<FilePickerRequest> chooserRequests;
};

inline LocalSkill composerSkill(const QString &id, const QString &name, const QString &command, bool enabled = true)
{
    LocalSkill skill;
    skill.id = id;
    skill.name = name;
    skill.command = command;
    skill.enabled = enabled;
    return skill;
}

// One composer in a themed window; what it hands over is recorded.
struct ComposerHost
{
    // The provider is given the addresses of the controller and the root, so those two have to be
    // declared ahead of it; members are built in the order of declaration, whatever this list
    // says.
    explicit ComposerHost(bool dark = false, QSize size = QSize(900, 560))
        : controller(dark ? AppThemeMode::dark : AppThemeMode::light), provider(&controller, &root)
    {
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(24, 24, 24, 24);
        // The stretch takes the free height and keeps the composer at the bottom of the window.
        layout->addStretch(1);
        composer = new AgentComposer(&root);
        layout->addWidget(composer);
        root.resize(size);
        inputs.partnerId = QStringLiteral("A");
        feed();
    }

    // The inputs as they stand, with the recording actions.
    void feed()
    {
        // A copy is handed over, so `inputs` stays whole and a test can change one field at a time
        // between feeds.
        ComposerInputs next = inputs;
        next.onSend = [this](const QString &message, const QList<ChatAttachment> &attachments) {
            sent.append({message, attachments});
        };
        next.onQuickPrompt = [this](const QString &text) { quick.append(text); };
        composer->setInputs(std::move(next));
    }
    // The on-device agent mode: the plan switch shows.
    void onDevice()
    {
        inputs.onDeviceAgent = true;
        feed();
    }
    void switchTo(const QString &partnerId)
    {
        inputs.partnerId = partnerId;
        feed();
    }
    bool show()
    {
        root.show();
        return QTest::qWaitForWindowExposed(&root);
    }

    // Titles and messages of the warning banners still up.
    [[nodiscard]] QStringList banners() const
    {
        QStringList out;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *b : top->findChildren<NoticeBanner *>())
                if (!b->isRemoved())
                    out.append(b->title() + QLatin1Char('|') + b->message());
        return out;
    }

    ThemeController controller;
    QWidget root;
    ThemeProvider provider;
    // Owned by the root through the widget tree. A test may delete it earlier, because a destroyed
    // child leaves its parent's list.
    AgentComposer *composer = nullptr;
    ComposerInputs inputs;
    QList<std::pair<QString, QList<ChatAttachment>>> sent;
    QStringList quick;
};

} // namespace corvana::test
