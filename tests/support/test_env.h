#pragma once

#include <QString>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace corvana::test {

// A private HOME, XDG folders and preferences file for one test, so nothing
// touches the real user's data; QStandardPaths test mode on.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    [[nodiscard]] QString home() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldStateHome;
    QByteArray m_oldDataHome;
    QByteArray m_oldConfigHome;
    QByteArray m_oldCacheHome;
    QByteArray m_oldRuntimeDir;
};

// Runs a coroutine to its end on a nested event loop; fails the test after `timeout`.
bool runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(10));

template<typename T>
T runTaskValue(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Spins the event loop until `done` holds or the time runs out.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the layout requests still posted, the ones they post in turn too: on a
// loaded machine a short qWait can end before a layout has run.
void settleLayouts();

// Where tests save PNGs for a person to look at (under the build folder).
[[nodiscard]] QString artifactPath(const QString &fileName);

} // namespace corvana::test

#include "tests/support/test_env_impl.h"
