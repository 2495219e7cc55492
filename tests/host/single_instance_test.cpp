#include "host_tests.h"

#include "host/shell/single_instance.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using corvana::host::SingleInstance;
using namespace std::chrono_literals;

namespace {

// A second start waits this long for the first; it never decides the outcome.
constexpr auto kSecondStartWait = 300ms;

QString hugeLink()
{
    return QStringLiteral("corvana://open?note=") + QString(70 * 1024, QLatin1Char('a'));
}

// A first instance with its own event loop, as a separate program would be.
struct ThreadedPrimary
{
    QThread thread;
    SingleInstance *instance = nullptr;
    QList<QStringList> received;

    ThreadedPrimary(const QString &name, const QString &lock)
    {
        instance = new SingleInstance(name, lock);
        instance->moveToThread(&thread);
        QObject::connect(instance, &SingleInstance::activationRequested, &thread,
                         [this](const QStringList &urls) { received.append(urls); }, Qt::QueuedConnection);
        thread.start();
    }
    ~ThreadedPrimary()
    {
        QMetaObject::invokeMethod(instance, [this] { delete instance; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    SingleInstance::Role claim()
    {
        SingleInstance::Role role = SingleInstance::Role::failed;
        QMetaObject::invokeMethod(instance, [this, &role] { role = instance->claimOrForward({}); },
                                  Qt::BlockingQueuedConnection);
        return role;
    }
};

} // namespace

void SingleInstanceTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void SingleInstanceTest::cleanup()
{
    m_dir.reset();
}

void SingleInstanceTest::busyFirstInstanceKeepsItsName_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("bare start") << QStringList();
    QTest::newRow("link") << QStringList{QStringLiteral("corvana://mcp-oauth-callback?code=1")};
    QTest::newRow("70 KiB link") << QStringList{hugeLink()};
}

// A first instance slow to answer, or a link over 64 KiB, made the second
// start remove the live socket and run beside the first on the same data.
void SingleInstanceTest::busyFirstInstanceKeepsItsName()
{
    QFETCH(QStringList, urls);
    const QString name = m_dir->filePath(QStringLiteral("corvana.instance"));
    const QString lock = m_dir->filePath(QStringLiteral("data/corvana.instance.lock"));
    // Both in this thread: the first cannot answer while the second waits.
    SingleInstance first(name, lock);
    QCOMPARE(first.claimOrForward({}), SingleInstance::Role::primary);
    QList<QStringList> received;
    connect(&first, &SingleInstance::activationRequested, this, [&](const QStringList &got) { received.append(got); });

    SingleInstance second(name, lock);
    QCOMPARE(second.claimOrForward(urls, kSecondStartWait), SingleInstance::Role::busy);
    QVERIFY(QFile::exists(name));

    // The first still holds the name: a later start reaches it (and the
    // second's message, left in the socket, is read as well).
    std::optional<SingleInstance::Role> later;
    std::unique_ptr<QThread> starter(QThread::create([&] {
        SingleInstance third(name, lock);
        later = third.claimOrForward({QStringLiteral("corvana://again")});
    }));
    starter->start();
    QVERIFY(corvana::test::waitUntil([&] { return received.contains(QStringList{QStringLiteral("corvana://again")}); }));
    QVERIFY(starter->wait(5000));
    QCOMPARE(later, std::optional(SingleInstance::Role::forwarded));
    disconnect(&first, nullptr, this, nullptr);
}

// A link over 64 KiB was refused whole, and the start took the name over.
void SingleInstanceTest::oversizedLinkIsLeftOut()
{
    const QString name = m_dir->filePath(QStringLiteral("corvana.instance"));
    const QString lock = m_dir->filePath(QStringLiteral("data/corvana.instance.lock"));
    ThreadedPrimary first(name, lock);
    QCOMPARE(first.claim(), SingleInstance::Role::primary);

    SingleInstance second(name, lock);
    QCOMPARE(second.claimOrForward({hugeLink(), QStringLiteral("corvana://ok")}), SingleInstance::Role::forwarded);
    QCOMPARE(second.droppedUrlCount(), 1);
    QVERIFY(corvana::test::waitUntil([&] { return !first.received.isEmpty(); }));
    QCOMPARE(first.received.front(), QStringList{QStringLiteral("corvana://ok")});
}

void SingleInstanceTest::crashedStartsSocketIsTakenOver()
{
    // A socket file nobody listens on: what a killed host leaves behind.
    const QString name = m_dir->filePath(QStringLiteral("corvana.instance"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFile::exists(name));

    SingleInstance start(name, m_dir->filePath(QStringLiteral("data/corvana.instance.lock")));
    QCOMPARE(start.claimOrForward({}, kSecondStartWait), SingleInstance::Role::primary);
}

// Two starts whose sockets differ (another runtime folder) both ran on one data folder.
void SingleInstanceTest::lockKeepsASecondProgramOffTheData()
{
    const QString lock = m_dir->filePath(QStringLiteral("data/corvana.instance.lock"));
    auto first = std::make_unique<SingleInstance>(m_dir->filePath(QStringLiteral("a.instance")), lock);
    QCOMPARE(first->claimOrForward({}), SingleInstance::Role::primary);

    SingleInstance second(m_dir->filePath(QStringLiteral("b.instance")), lock);
    QCOMPARE(second.claimOrForward({}, kSecondStartWait), SingleInstance::Role::busy);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("b.instance"))));
    QCOMPARE(second.lockHolderPid(), std::optional<qint64>(QCoreApplication::applicationPid()));

    // The first has quit: its lock goes with it.
    first.reset();
    SingleInstance third(m_dir->filePath(QStringLiteral("b.instance")), lock);
    QCOMPARE(third.claimOrForward({}, kSecondStartWait), SingleInstance::Role::primary);
}

void SingleInstanceTest::killedHolderLeavesNoLock_data()
{
    // The host name and machine id changed before the next start (a cloned or
    // reinstalled system keeping its home): QLockFile then never trusts the pid.
    QTest::addColumn<bool>("hostRenamed");
    QTest::newRow("killed holder") << false;
    QTest::newRow("killed holder, host and machine id changed since") << true;
}

// A host killed before its host name and machine id changed left a lock that
// never went stale: every later start exited as busy, without a word.
void SingleInstanceTest::killedHolderLeavesNoLock()
{
    QFETCH(bool, hostRenamed);
    const QString name = m_dir->filePath(QStringLiteral("corvana.instance"));
    const QString lock = m_dir->filePath(QStringLiteral("data/corvana.instance.lock"));
    QProcess holder;
    holder.start(QStringLiteral(CORVANA_INSTANCE_HOLDER), {name, lock});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(5000));
    QCOMPARE(holder.readLine(), QByteArray("primary\n"));
    {
        // Out of reach of its socket, a start still stays out, and can name it.
        SingleInstance elsewhere(m_dir->filePath(QStringLiteral("b.instance")), lock);
        QCOMPARE(elsewhere.claimOrForward({}, kSecondStartWait), SingleInstance::Role::busy);
        QCOMPARE(elsewhere.lockHolderPid(), std::optional<qint64>(holder.processId()));
    }
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));

    if (hostRenamed) {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        QVERIFY(lines.size() >= 4);
        lines[2] = "renamed-host";
        lines[3] = "0123456789abcdef0123456789abcdef";
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n'));
        file.close();
    }
    SingleInstance next(name, lock);
    QCOMPARE(next.claimOrForward({}, kSecondStartWait), SingleInstance::Role::primary);
}
