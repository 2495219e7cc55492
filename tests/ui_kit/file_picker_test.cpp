#include "tests/ui_kit/file_picker_test.h"

#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/theme_provider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

using namespace corvana;

namespace {

const QString kPurpose = QStringLiteral("followup_attachment");

QString under(const QString &home, const QString &relative)
{
    return relative.isEmpty() ? home : QDir(home).filePath(relative);
}

QFileDialog *openFileDialog()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Runs `act` on the chooser once it is on screen.
void whenDialogOpens(std::function<void(QFileDialog *)> act)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (QFileDialog *dialog = openFileDialog()) {
            timer->deleteLater();
            timer->stop();
            act(dialog);
        }
    });
    timer->start(0);
}

} // namespace

void FilePickerTest::init()
{
    m_env = std::make_unique<test::TestEnv>();
}

void FilePickerTest::cleanup()
{
    m_env.reset();
}

void FilePickerTest::startFolder_data()
{
    QTest::addColumn<QString>("remembered"); // under home; empty: nothing remembered
    QTest::addColumn<bool>("rememberedExists");
    QTest::addColumn<bool>("documentsExists");
    QTest::addColumn<QString>("expected"); // under home; empty: home itself
    QTest::newRow("nothing remembered: Documents") << QString() << false << true << QStringLiteral("Documents");
    QTest::newRow("nothing remembered, no Documents: home") << QString() << false << false << QString();
    QTest::newRow("the folder of the last pick") << QStringLiteral("projects/a") << true << true << QStringLiteral("projects/a");
    QTest::newRow("last folder removed: Documents") << QStringLiteral("projects/gone") << false << true
                                                    << QStringLiteral("Documents");
}

void FilePickerTest::startFolder()
{
    QFETCH(QString, remembered);
    QFETCH(bool, rememberedExists);
    QFETCH(bool, documentsExists);
    QFETCH(QString, expected);
    const QString home = m_env->home();
    if (documentsExists)
        QVERIFY(QDir().mkpath(under(home, QStringLiteral("Documents"))));
    if (!remembered.isEmpty()) {
        if (rememberedExists)
            QVERIFY(QDir().mkpath(under(home, remembered)));
        rememberFilePickerFolder(kPurpose, under(home, remembered) + QStringLiteral("/报价.pdf"));
    }
    QCOMPARE(filePickerStartFolder(kPurpose), under(home, expected));
}

// Regression: the attachment chooser was Qt's light dialog opened in the
// program's working folder, and forgot where the user had been.
void FilePickerTest::pickOpensThemedAndRemembersPerPurpose()
{
    const QString home = m_env->home();
    const QString documents = under(home, QStringLiteral("Documents"));
    const QString project = under(home, QStringLiteral("projects/beta"));
    QVERIFY(QDir().mkpath(documents));
    QVERIFY(QDir().mkpath(project));
    const QString picked = project + QStringLiteral("/合同.pdf");
    {
        QFile file(picked);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QWidget context;
    scopeToPalette(&context, AppPalette::dark());
    FilePickerRequest request{kPurpose, QStringLiteral("选择文档"), QStringLiteral("文档 (*.pdf)")};

    QString openedIn;
    QColor window;
    whenDialogOpens([&](QFileDialog *dialog) {
        openedIn = dialog->directory().absolutePath();
        window = dialog->palette().color(QPalette::Window);
        dialog->selectFile(picked);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog checks the selection
    });
    QCOMPARE(pickFilesToOpen(&context, request), QStringList{picked});
    QCOMPARE(openedIn, documents);
    QCOMPARE(window, AppPalette::dark().background);

    // The next chooser of the same purpose opens where the last pick was, also
    // after a restart; another purpose keeps its own folder.
    PreferencesStore::resetInstanceForTests(PreferencesStore::instance().filePath());
    whenDialogOpens([&](QFileDialog *dialog) {
        openedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    QCOMPARE(pickFilesToOpen(&context, request), QStringList());
    QCOMPARE(openedIn, project);
    QCOMPARE(filePickerStartFolder(QStringLiteral("import")), documents);
}

void FilePickerTest::portalThemeSelection_data()
{
    QTest::addColumn<QByteArray>("chosenTheme"); // empty: none chosen
    QTest::addColumn<bool>("sessionBus");
    QTest::addColumn<bool>("portalService");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("bus and portal: the portal theme") << QByteArray() << true << true << QByteArray("xdgdesktopportal");
    QTest::newRow("no session bus") << QByteArray() << false << true << QByteArray();
    QTest::newRow("no portal on the bus") << QByteArray() << true << false << QByteArray();
    QTest::newRow("the user's theme stays") << QByteArray("gtk3") << true << true << QByteArray("gtk3");
}

void FilePickerTest::portalThemeSelection()
{
    QFETCH(QByteArray, chosenTheme);
    QFETCH(bool, sessionBus);
    QFETCH(bool, portalService);
    QFETCH(QByteArray, expected);
    struct Restore
    {
        QList<std::pair<const char *, std::optional<QByteArray>>> saved;
        explicit Restore(std::initializer_list<const char *> names)
        {
            for (const char *name : names)
                saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        }
        ~Restore()
        {
            for (const auto &[name, value] : saved) {
                if (value)
                    qputenv(name, *value);
                else
                    qunsetenv(name);
            }
        }
    } restore{"QT_QPA_PLATFORMTHEME", "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_DIRS"};

    const QString home = m_env->home();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (sessionBus) {
        QFile bus(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus"));
        QVERIFY(bus.open(QIODevice::WriteOnly));
    }
    const QString dataDir = under(home, QStringLiteral("share"));
    qputenv("XDG_DATA_DIRS", dataDir.toUtf8());
    if (portalService) {
        QVERIFY(QDir().mkpath(dataDir + QStringLiteral("/dbus-1/services")));
        QFile service(dataDir + QStringLiteral("/dbus-1/services/org.freedesktop.portal.Desktop.service"));
        QVERIFY(service.open(QIODevice::WriteOnly));
    }
    if (chosenTheme.isEmpty())
        qunsetenv("QT_QPA_PLATFORMTHEME");
    else
        qputenv("QT_QPA_PLATFORMTHEME", chosenTheme);

    selectPortalPlatformTheme();
    QCOMPARE(qgetenv("QT_QPA_PLATFORMTHEME"), expected);
}

#include "moc_file_picker_test.cpp"
