#pragma once

#include <QApplication>
#include <QTest>

#include <memory>
#include <vector>

namespace corvana::test {

// One executable per area runs several test classes; the exit code counts failures.
template<typename... Classes>
int runTestClasses(int argc, char **argv)
{
    qputenv("CORVANA_TEST_MODE", "true");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvana"));
    QApplication::setOrganizationName(QStringLiteral("corvana"));
    int failures = 0;
    auto run = [&](auto object) { failures += QTest::qExec(object.get(), argc, argv); };
    (run(std::make_unique<Classes>()), ...);
    return failures;
}

} // namespace corvana::test

#define CORVANA_TEST_MAIN(...)                                                     \
    int main(int argc, char **argv)                                                \
    {                                                                              \
        return corvana::test::runTestClasses<__VA_ARGS__>(argc, argv);             \
    }
