#include "private_files_test.h"

#include "app/core/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;

namespace {

int modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

} // namespace

void PrivateFilesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", m_dir->path().toUtf8());
}

void PrivateFilesTest::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    m_dir.reset();
}

void PrivateFilesTest::refusesLinkAndForeignFolder_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::newRow("planted link") << false;
    QTest::newRow("another user's folder") << true;
}

void PrivateFilesTest::refusesLinkAndForeignFolder()
{
    QFETCH(bool, foreign);
    const QString planted = m_dir->path() + QStringLiteral("/corvana");
    if (foreign) {
        if (::geteuid() != 0)
            QSKIP("needs root to hand a folder to another user");
        QVERIFY(QDir().mkdir(planted));
        QCOMPARE(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
    } else {
        const QString elsewhere = m_dir->path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        QVERIFY(QFile::link(elsewhere, planted));
    }
    QVERIFY(!ensurePrivateFolder(planted));
    // The next candidate (the cache home) takes over; nothing lands in the planted one.
    const QString folder = privateTempFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(!folder.startsWith(m_dir->path()));
    QCOMPARE(modeOf(folder), 0700);
    auto file = createPrivateNamedFile(QStringLiteral("probe_"), QStringLiteral(".png"));
    QVERIFY(file);
    QVERIFY(file->fileName().startsWith(folder + QLatin1Char('/')));
    file->close();
    QFile::remove(file->fileName());
}

void PrivateFilesTest::narrowsOpenFolder()
{
    const QString folder = m_dir->path() + QStringLiteral("/corvana");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    QCOMPARE(privateTempFolder(), folder);
    QCOMPARE(modeOf(folder), 0700);
}

void PrivateFilesTest::takenNameMovesToNextMillisecond()
{
    const QString folder = privateTempFolder();
    QCOMPARE(folder, m_dir->path() + QStringLiteral("/corvana"));
    // Names of the coming moments are taken: plain files and a dangling link.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 last = now + 300;
    for (qint64 stamp = now; stamp <= last; ++stamp) {
        const QString path = folder + QStringLiteral("/corvana_screenshot_") + QString::number(stamp) + QStringLiteral(".png");
        if (stamp == now + 1)
            QVERIFY(QFile::link(m_dir->path() + QStringLiteral("/target"), path));
        else
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    }
    auto file = createPrivateNamedFile(QStringLiteral("corvana_screenshot_"), QStringLiteral(".png"));
    QVERIFY(file);
    QVERIFY(file->isOpen());
    QCOMPARE(file->write("png"), 3);
    file->close();
    const QRegularExpression name(QStringLiteral("^corvana_screenshot_(\\d+)\\.png$"));
    const auto match = name.match(QFileInfo(file->fileName()).fileName());
    QVERIFY2(match.hasMatch(), qPrintable(file->fileName()));
    QVERIFY(match.captured(1).toLongLong() > last);
    QCOMPARE(modeOf(file->fileName()), 0600);
    // The link was not followed.
    QVERIFY(!QFileInfo::exists(m_dir->path() + QStringLiteral("/target")));
}

#include "moc_private_files_test.cpp"
