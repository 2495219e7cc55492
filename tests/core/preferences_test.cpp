#include "preferences_test.h"

#include "app/core/preferences_store.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace corvana;

void PreferencesTest::typedReadsRefuseOtherTypes()
{
    test::TestEnv env;
    auto &prefs = PreferencesStore::instance();
    prefs.setString(QStringLiteral("s"), QStringLiteral("文本"));
    prefs.setBool(QStringLiteral("b"), true);
    prefs.setInt(QStringLiteral("i"), 42);
    prefs.setDouble(QStringLiteral("d"), 2.0);
    prefs.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("b")});

    QCOMPARE(prefs.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("文本")));
    QVERIFY(!prefs.getInt(QStringLiteral("s")));
    QVERIFY(!prefs.getString(QStringLiteral("b")));
    QVERIFY(!prefs.getBool(QStringLiteral("i")));
    QVERIFY(!prefs.getDouble(QStringLiteral("i")));
    QCOMPARE(prefs.getDouble(QStringLiteral("d")), std::optional<double>(2.0));
    QVERIFY(!prefs.getInt(QStringLiteral("d")));
    QCOMPARE(prefs.getStringList(QStringLiteral("l"))->size(), 2);
    QVERIFY(!prefs.getStringList(QStringLiteral("s")));
    QVERIFY(!prefs.getString(QStringLiteral("absent")));
}

void PreferencesTest::survivesReopenAndKeepsCorruptFileAside()
{
    test::TestEnv env;
    const QString path = PreferencesStore::instance().filePath();
    PreferencesStore::instance().setInt(QStringLiteral("n"), 1);
    PreferencesStore::instance().setString(QStringLiteral("device_id"), QStringLiteral("corvana_x"));
    PreferencesStore::resetInstanceForTests(path);
    QCOMPARE(PreferencesStore::instance().getInt(QStringLiteral("n")), std::optional<qint64>(1));
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 1); // no temp file left

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{broken");
    f.close();
    PreferencesStore::resetInstanceForTests(path);
    QVERIFY(!PreferencesStore::instance().getInt(QStringLiteral("n")));
    QVERIFY(QFileInfo::exists(path + QStringLiteral(".corrupt")));
}

// A save writes the unchanged values as before and each changed one anew.
void PreferencesTest::changedValuesAreWrittenAnew()
{
    test::TestEnv env;
    const QString path = PreferencesStore::instance().filePath();
    auto reopened = [&path] {
        PreferencesStore::resetInstanceForTests(path);
        return &PreferencesStore::instance();
    };
    PreferencesStore *prefs = &PreferencesStore::instance();
    prefs->setString(QStringLiteral("history"), QStringLiteral("[{\"text\":\"你好\"}]"));
    prefs->setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("\"b\"")});
    prefs->setInt(QStringLiteral("n"), 1);
    prefs->setInt(QStringLiteral("n"), 2);
    prefs->remove(QStringLiteral("list"));
    prefs->setBool(QStringLiteral("flag"), true);
    prefs = reopened();
    QCOMPARE(prefs->keys(), (QStringList{QStringLiteral("history"), QStringLiteral("n"), QStringLiteral("flag")}));
    QCOMPARE(prefs->getString(QStringLiteral("history")), std::optional<QString>(QStringLiteral("[{\"text\":\"你好\"}]")));
    QCOMPARE(prefs->getInt(QStringLiteral("n")), std::optional<qint64>(2));
    QVERIFY(!prefs->containsKey(QStringLiteral("list")));

    // A value changed after a reopen, and a store emptied.
    prefs->setString(QStringLiteral("history"), QStringLiteral("[]"));
    prefs = reopened();
    QCOMPARE(prefs->getString(QStringLiteral("history")), std::optional<QString>(QStringLiteral("[]")));
    QCOMPARE(prefs->getBool(QStringLiteral("flag")), std::optional<bool>(true));
    // Escapes as the JSON library writes them, control and quote characters included.
    const QString odd = QStringLiteral("a\"b\\c\td\u0001e\u007f你\n\b\f\r/");
    prefs->setString(QStringLiteral("odd"), odd);
    prefs->setUtf8(QStringLiteral("utf8"), std::string("[{\"k\":\"值\"}]"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains(QByteArray::fromStdString(Json(json::toStd(odd)).dump())));
    prefs = reopened();
    QCOMPARE(prefs->getString(QStringLiteral("odd")), std::optional<QString>(odd));
    QCOMPARE(prefs->getUtf8(QStringLiteral("utf8")), std::optional<QByteArray>(QByteArray("[{\"k\":\"值\"}]")));
    QCOMPARE(prefs->getString(QStringLiteral("utf8")), std::optional<QString>(QStringLiteral("[{\"k\":\"值\"}]")));
    QVERIFY(!prefs->getUtf8(QStringLiteral("flag")));
    prefs->clear();
    prefs->setInt(QStringLiteral("n"), 3);
    prefs = reopened();
    QCOMPARE(prefs->keys(), QStringList{QStringLiteral("n")});
    QCOMPARE(prefs->getInt(QStringLiteral("n")), std::optional<qint64>(3));
}

// The tokens' fallback copies sat in a 0644 file in a 0755 folder, readable by every local user.
void PreferencesTest::fileAndFolderAreOwnerOnly()
{
    test::TestEnv env;
    const QString path = PreferencesStore::instance().filePath();
    const QString folder = QFileInfo(path).absolutePath();
    constexpr auto all = QFile::Permissions(0x7077); // owner, group, others
    const auto fileMode = QFile::ReadOwner | QFile::WriteOwner;
    const auto folderMode = fileMode | QFile::ExeOwner;
    QVERIFY(PreferencesStore::instance().setString(QStringLiteral("a"), QStringLiteral("1")));
    QCOMPARE(QFileInfo(path).permissions() & all, fileMode);
    QCOMPARE(QFileInfo(folder).permissions() & all, folderMode);

    // What an older version left open is closed at the next start.
    const auto open = QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(path, fileMode | open));
    QVERIFY(QFile::setPermissions(folder, folderMode | open | QFile::ExeGroup | QFile::ExeOther));
    PreferencesStore::resetInstanceForTests(path);
    QCOMPARE(QFileInfo(path).permissions() & all, fileMode);
    QVERIFY(PreferencesStore::instance().setString(QStringLiteral("b"), QStringLiteral("2")));
    QCOMPARE(QFileInfo(folder).permissions() & all, folderMode);
    QCOMPARE(PreferencesStore::instance().getString(QStringLiteral("a")), QStringLiteral("1"));
}

#include "moc_preferences_test.cpp"
