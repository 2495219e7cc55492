/*
 * Starts the real host binary as child processes to check that a second start hands its URL to the
 * running one and then exits. The children share a private home and runtime directory, where the
 * instance socket and the logs are found, so a host already running for the user is not involved.
 * Control goes from the first host's readiness through the second's forwarding to an orderly
 * shutdown, with the first host's output as evidence. A separate test covers the start argument
 * and the wait for a previous process to end.
 */
#include "shell_tests.h"

#include "host/shell/single_instance.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace std::chrono_literals;

void SingleInstanceTest::secondStartForwardsItsUrl()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime));
    // Owner-only access, as the XDG base directory specification demands of a runtime directory.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral(".local/state")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps an inherited test mode out of the children, so they start as ordinary hosts.
    env.remove(QStringLiteral("CORVANA_TEST_MODE"));
    // Never leave loopback, whatever the deployment says.
    env.insert(QStringLiteral("CORVANA_DEFAULT_SERVER_URL"), QStringLiteral("http://127.0.0.1:9"));

    const QString binary = QStringLiteral(CORVANA_HOST_BINARY);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(binary, {});
    QVERIFY(first.waitForStarted(5000));
    QByteArray firstOut;
    // Ready once the host has set up its channels and the socket exists.
    QVERIFY(corvana::test::waitUntil(
        [&] {
            // Each read drains the pipe, so output is accumulated: a marker may arrive split over
            // two reads, and the later check needs the same buffer.
            firstOut += first.readAllStandardOutput();
            return firstOut.contains("方法通道已设置") && QFile::exists(runtime + QStringLiteral("/corvana.instance"));
        },
        10s));
    QCOMPARE(QFileInfo(runtime + QStringLiteral("/corvana.instance")).ownerId(), getuid());

    // The escaped slash %2F shows whether the URL is forwarded as written; a decoded one would not
    // match the expected log line.
    const QString url = QStringLiteral("corvana://mcp-oauth-callback?code=xyz%2F1&state=st-9");
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(binary, {url});
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Forwarding counts as success for the second process, not as an error.
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(corvana::test::waitUntil(
        [&] {
            firstOut += first.readAllStandardOutput();
            return firstOut.contains((QStringLiteral("深链转发: ") + url).toUtf8());
        },
        5s));
    QVERIFY2(first.state() == QProcess::Running, firstOut.constData());

    // The same class in this process: the running host answers, we forward.
    corvana::host::SingleInstance probe(runtime + QStringLiteral("/corvana.instance"));
    // No URL is needed to get this role; an answering host is enough.
    QCOMPARE(probe.claimOrForward({}), corvana::host::SingleInstance::Role::forwarded);

    // SIGTERM quits through the event loop: the lines of the last second reach the log file.
    first.terminate();
    QVERIFY(first.waitForFinished(5000));
    // A normal exit means that the process handled SIGTERM itself instead of being killed by it.
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    const QDir logs(home.filePath(QStringLiteral(".local/state/corvana")));
    const QStringList files = logs.entryList({QStringLiteral("corvana-*.log")});
    QCOMPARE(files.size(), 1);
    QFile log(logs.filePath(files.front()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains(QStringLiteral("应用退出，日志落盘").toUtf8()));
}

void SingleInstanceTest::startAfterARestoreWaitsForThePreviousProcess()
{
    using corvana::host::afterExitOfArgument;
    QCOMPARE(afterExitOfArgument({QStringLiteral("corvana"), QStringLiteral("--after-exit-of=4242")}),
             std::optional<qint64>(4242));
    // A value that is not a number counts as no argument at all.
    QCOMPARE(afterExitOfArgument({QStringLiteral("corvana"), QStringLiteral("--after-exit-of=x")}), std::nullopt);
    QCOMPARE(afterExitOfArgument({QStringLiteral("corvana:open")}), std::nullopt);

    // A child that lives until its input closes stands in for the ending instance.
    QProcess child;
    child.start(QStringLiteral("/bin/cat"), {});
    QVERIFY(child.waitForStarted());
    const qint64 pid = child.processId();
    // The child still holds its input open, so the 20 ms run out and the answer is false.
    QVERIFY(!corvana::host::waitForProcessExit(pid, 20));
    // Closing its input gives cat an end of file, and it exits by itself with code 0.
    child.closeWriteChannel();
    QVERIFY(corvana::host::waitForProcessExit(pid, 15000));
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitCode(), 0);
}
