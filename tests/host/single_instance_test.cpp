#include "host_tests.h"

#include "host/shell/single_instance.h"
#include "tests/support/test_env.h"

#include <QFile>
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

    // The first has quit: its lock goes with it.
    first.reset();
    SingleInstance third(m_dir->filePath(QStringLiteral("b.instance")), lock);
    QCOMPARE(third.claimOrForward({}, kSecondStartWait), SingleInstance::Role::primary);
}
