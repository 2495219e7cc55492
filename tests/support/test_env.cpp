/*
 * Gives a test its own environment and drives the Qt event loop for it. TestEnv redirects the home
 * and XDG folders for as long as it lives, and runTask builds on waitUntil, which keeps events
 * moving while a coroutine is pending. Environment variables are process-wide, so the lifetimes of
 * two TestEnv objects have to nest for the old values to come back.
 */
#include "tests/support/test_env.h"

#include "app/core/preferences_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

namespace corvana::test {

TestEnv::TestEnv()
    : m_oldHome(qgetenv("HOME"))
    , m_oldStateHome(qgetenv("XDG_STATE_HOME"))
    , m_oldDataHome(qgetenv("XDG_DATA_HOME"))
    , m_oldConfigHome(qgetenv("XDG_CONFIG_HOME"))
    , m_oldCacheHome(qgetenv("XDG_CACHE_HOME"))
    , m_oldRuntimeDir(qgetenv("XDG_RUNTIME_DIR"))
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_STATE_HOME", (m_dir.path() + QStringLiteral("/.local/state")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (m_dir.path() + QStringLiteral("/run")).toUtf8());
    QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
    // The XDG rules want a runtime folder that only its owner can reach.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    PreferencesStore::resetInstanceForTests(m_dir.filePath(QStringLiteral("prefs/shared_preferences.json")));
}

TestEnv::~TestEnv()
{
    // qgetenv gives an empty value for an unset variable, so an empty one is put back by
    // unsetting.
    auto restore = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("HOME", m_oldHome);
    restore("XDG_STATE_HOME", m_oldStateHome);
    restore("XDG_DATA_HOME", m_oldDataHome);
    restore("XDG_CONFIG_HOME", m_oldConfigHome);
    restore("XDG_CACHE_HOME", m_oldCacheHome);
    restore("XDG_RUNTIME_DIR", m_oldRuntimeDir);
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout. It is called again on each turn and must bear repeating.
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

void settleLayouts()
{
    // A layout that runs posts its parent's request; windows nest far less deep than this.
    for (int depth = 0; depth < 16; ++depth)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

bool runTask(QCoro::Task<> task, std::chrono::milliseconds timeout)
{
    // Shared state: a task that outlives a timed-out test writes nowhere harmful.
    struct State
    {
        bool done = false;
        std::exception_ptr failure;
    };
    auto state = std::make_shared<State>();
    // Captures nothing: parameters move into the coroutine frame and live as long as it does,
    // while captures would go with the lambda when runTask returns.
    auto wrapper = [](QCoro::Task<> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (...) {
            s->failure = std::current_exception();
        }
        // Set after a failure too, so the wait ends at once instead of running into the timeout.
        s->done = true;
    };
    wrapper(std::move(task), state);
    const bool ok = waitUntil([&] { return state->done; }, timeout);
    if (state->failure)
        std::rethrow_exception(state->failure);
    return ok;
}

// CORVANA_TEST_ARTIFACTS wins when it is set and not empty. The folder is created here, the file
// isn't.
QString artifactPath(const QString &fileName)
{
    QString dir = qEnvironmentVariable("CORVANA_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + fileName;
}

} // namespace corvana::test
