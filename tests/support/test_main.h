#pragma once

#include <QApplication>
#include <QTest>

#include <memory>

namespace corvana::test {

// Runs each test class in turn; answers the number of failed classes' results added up.
template<typename... Classes>
int runEach(int argc, char **argv)
{
    int failures = 0;
    auto run = [&](auto object) { failures += QTest::qExec(object.get(), argc, argv); };
    (run(std::make_unique<Classes>()), ...);
    return failures;
}

// The application every test executable shares (test mode on, our names set).
struct TestApplication
{
    TestApplication(int &argc, char **argv)
        : app((qputenv("CORVANA_TEST_MODE", "true"), argc), argv)
    {
        QApplication::setApplicationName(QStringLiteral("corvana"));
        QApplication::setOrganizationName(QStringLiteral("corvana"));
    }
    QApplication app;
};

// One executable per area runs several test classes; the exit code counts failures.
template<typename... Classes>
int runTestClasses(int argc, char **argv)
{
    TestApplication app(argc, argv);
    return runEach<Classes...>(argc, argv);
}

} // namespace corvana::test

#define CORVANA_TEST_MAIN(...)                                                     \
    int main(int argc, char **argv)                                                \
    {                                                                              \
        return corvana::test::runTestClasses<__VA_ARGS__>(argc, argv);             \
    }
