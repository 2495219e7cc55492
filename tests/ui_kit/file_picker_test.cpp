/*
 * Tests the file choosers by driving the Qt dialog from inside the blocking call that opens it. A
 * test first schedules a callback with whenDialogOpens, then calls pickFilesToOpen or
 * pickFileToSave; a timer fires in the event loop that runs during that call, finds the dialog and
 * accepts or rejects it, which lets the call return. What the callback sees is copied into locals
 * and compared afterwards. The start folder and portal theme tests open no dialog and compare just
 * a returned path or an environment variable.
 */
#include "tests/ui_kit/file_picker_test.h"

#include "app/core/preferences_store.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/theme_provider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace corvana;

namespace {

const QString kPurpose = QStringLiteral("followup_attachment");

// An empty relative path gives home itself, so an empty "expected" column can stand for the home
// folder.
QString under(const QString &home, const QString &relative)
{
    return relative.isEmpty() ? home : QDir(home).filePath(relative);
}

QFileDialog *openFileDialog()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        // The list of top-level widgets also holds hidden ones, so a dialog counts only once it is
        // visible.
        if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Runs `act` on the chooser once it is on screen.
void whenDialogOpens(std::function<void(QFileDialog *)> act)
{
    // Has no parent and frees itself after the first hit. The call that opens the dialog blocks,
    // so this must be started before it.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (QFileDialog *dialog = openFileDialog()) {
            // Deleting the timer directly would destroy the running lambda, which its connection
            // owns; the deferred delete lets `act` finish first.
            timer->deleteLater();
            // Stopped before `act` runs, because `act` can enter a nested event loop (a replace
            // question, for example) where another tick would find the dialog again and run `act`
            // twice.
            timer->stop();
            act(dialog);
        }
    });
    // A zero interval fires on each turn of the event loop, so the search repeats until the dialog
    // shows.
    timer->start(0);
}

} // namespace

void FilePickerTest::init()
{
    // QtTest calls this before each data row, so a folder remembered in one row belongs to that
    // row's TestEnv.
    m_env = std::make_unique<test::TestEnv>();
}

void FilePickerTest::cleanup()
{
    // Ends the old TestEnv before init builds the next; the assignment there would otherwise
    // construct the new one while the old one is still alive.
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
        // Takes the path of a picked file and keeps its folder: home/projects/a/报价.pdf must give
        // home/projects/a. The file is not created here, so the result may depend on the folder
        // alone.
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
        // The inner scope closes the new empty file before the chooser is asked to select it.
        QFile file(picked);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QWidget context;
    // The chooser has to take its colours from this context widget; the window colour compared
    // below shows whether it did.
    scopeToPalette(&context, AppPalette::dark());
    FilePickerRequest request{kPurpose, QStringLiteral("选择文档"), QStringLiteral("文档 (*.pdf)"), QString()};

    // Filled in the callback and compared after the call, since a failing QCOMPARE inside the
    // lambda would return from the lambda and not from the test.
    QString openedIn;
    QColor window;
    whenDialogOpens([&](QFileDialog *dialog) {
        openedIn = dialog->directory().absolutePath();
        window = dialog->palette().color(QPalette::Window);
        dialog->selectFile(picked);
        // accept() is protected in QFileDialog but public in QDialog; the virtual call through the
        // base still reaches the QFileDialog version.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog checks the selection
    });
    QCOMPARE(pickFilesToOpen(&context, request), QStringList{picked});
    // Nothing was remembered for this purpose yet, so the first chooser starts in Documents.
    QCOMPARE(openedIn, documents);
    QCOMPARE(window, AppPalette::dark().background);

    // The next chooser of the same purpose opens where the last pick was, also
    // after a restart; another purpose keeps its own folder.
    PreferencesStore::resetInstanceForTests(PreferencesStore::instance().filePath());
    whenDialogOpens([&](QFileDialog *dialog) {
        openedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
    // A cancelled chooser gives an empty list.
    QCOMPARE(pickFilesToOpen(&context, request), QStringList());
    QCOMPARE(openedIn, project);
    // The pick in projects/beta was stored under kPurpose, so "import" still falls back to
    // Documents.
    QCOMPARE(filePickerStartFolder(QStringLiteral("import")), documents);
}

void FilePickerTest::savingATypedNameWithoutSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("replace"); // the answer to a replace question
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("expected"); // file name; empty: nothing chosen
    QTest::newRow("a new name") << QStringLiteral("本月") << false << false << QStringLiteral("本月.corvana_backup");
    QTest::newRow("an older backup, kept") << QStringLiteral("上月") << false << true << QString();
    QTest::newRow("an older backup, replaced") << QStringLiteral("上月") << true << true
                                               << QStringLiteral("上月.corvana_backup");
}

// Regression: a name typed without its suffix was not there, so the dialog
// asked nothing, and the caller's added suffix then replaced an older backup.
void FilePickerTest::savingATypedNameWithoutSuffix()
{
    QFETCH(QString, typed);
    QFETCH(bool, replace);
    QFETCH(bool, asked);
    QFETCH(QString, expected);
    const QString folder = under(m_env->home(), QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    {
        // With this file in place, typing 上月 names an existing file only once the suffix is added,
        // while 本月 is new either way.
        QFile older(QDir(folder).filePath(QStringLiteral("上月.corvana_backup")));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older");
    }
    QWidget context;
    FilePickerRequest request{QStringLiteral("local_backup"), QString(), QStringLiteral("*.corvana_backup"),
                              QStringLiteral("corvana_backup")};
    bool questioned = false;
    whenDialogOpens([&](QFileDialog *dialog) {
        // The object name Qt's own dialog gives to its file name field.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name && name->isVisible());
        name->clear();
        // Must be running before Return is pressed: the replace question runs its own event loop
        // inside keyClick, so code after keyClick is not reached until the box is answered.
        auto *answer = new QTimer;
        // `answer` and `dialog` are copied because they live in the outer callback's frame; the
        // names taken by reference belong to the test function, which outlives both timers' work.
        QObject::connect(answer, &QTimer::timeout, answer, [&, answer, dialog] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(top);
                if (!box || !box->isVisible())
                    continue;
                questioned = true;
                answer->deleteLater();
                answer->stop();
                QAbstractButton *button = box->button(replace ? QMessageBox::Yes : QMessageBox::No);
                QTest::mouseClick(button, Qt::LeftButton);
                // After No the file dialog stays open, so it is cancelled to end the call. The
                // single shot waits until the click on the box has been handled.
                if (!replace)
                    QTimer::singleShot(0, dialog, &QFileDialog::reject);
                return;
            }
        });
        answer->start(0);
        // A dialog still open later fails the row instead of hanging it.
        QTimer::singleShot(5000, dialog, &QFileDialog::reject);
        name->insert(typed); // keyClicks takes ASCII only
        QTest::keyClick(name, Qt::Key_Return);
        // With no question the timer is still polling and has to be stopped here. After a question
        // it has already stopped and scheduled its own deletion, so the pointer is left alone.
        if (!questioned) {
            answer->deleteLater();
            answer->stop();
        }
    });
    const QString picked = pickFileToSave(&context, request, folder + QStringLiteral("/suggested.corvana_backup"));
    QCOMPARE(questioned, asked);
    // Typing 本月 must give backups/本月.corvana_backup; a refused replacement must give an empty
    // path.
    QCOMPARE(picked, expected.isEmpty() ? QString() : QDir(folder).filePath(expected));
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
    // Puts the variables back when the test returns, also on a failed check. The optional keeps
    // "not set" apart from "set but empty", so an unset variable is removed again. It must be
    // built before the first variable is changed.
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
    // Without the address, the bus can be found only through the "bus" entry in the runtime
    // folder. An empty plain file is enough to stand for it.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (sessionBus) {
        QFile bus(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus"));
        QVERIFY(bus.open(QIODevice::WriteOnly));
    }
    const QString dataDir = under(home, QStringLiteral("share"));
    // Replaces the search path entirely, so a portal service installed on the machine cannot
    // affect the rows.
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
    // qgetenv gives an empty array for a variable that is unset, so the rows expecting no theme
    // compare with an empty value.
    QCOMPARE(qgetenv("QT_QPA_PLATFORMTHEME"), expected);
}

#include "moc_file_picker_test.cpp"
