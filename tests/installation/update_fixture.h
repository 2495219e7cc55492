#pragma once

#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace corvana::test {

// A TLS fake backend as the application's server, the test key configured,
// and the opened URLs recorded instead of reaching the desktop.
class UpdateFixture
{
public:
    explicit UpdateFixture(bool withKey = true);
    ~UpdateFixture();

    FakeBackend &backend() { return *m_backend; }
    [[nodiscard]] QList<QUrl> openedUrls() const { return *m_opened; }
    // The next opens fail (no handler for the file).
    void failOpening(bool fail) { *m_openFails = fail; }
    [[nodiscard]] QString url(const QString &path) const { return m_backend->baseUrl() + path; }

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<QList<QUrl>> m_opened = std::make_shared<QList<QUrl>>();
    std::shared_ptr<bool> m_openFails = std::make_shared<bool>(false);
};

} // namespace corvana::test
