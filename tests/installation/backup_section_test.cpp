/*
 * Drives the backup card and its password, restore and exit dialogs against temporary folders,
 * checking texts, stored times, files on disk and banners. A flow test first replaces the file
 * chooser and data folder, then builds a CardWindow, starts an operation on its section, looks up
 * the opened dialog through the route stack and polls until the operation ends. Preferences,
 * clock, choosers, folder override and routes are shared by the whole process, so init() and
 * cleanup() put them back around each test. Times are stored before the card is built, because the
 * tests read its reminder and status straight after construction.
 */
#include "installation_tests.h"

#include "backup_fixture.h"
#include "app/core/preferences_store.h"
#include "app/installation/backup/backup_section.h"
#include "app/installation/backup/local_backup.h"
#include "app/settings/settings_widgets.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/theme_controller.h"
#include "app/ui_kit/theme_provider.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toggle_switch.h"
#include "tests/support/clock_at.h"
#include "tests/support/dialog_body.h"
#include "tests/support/test_env.h"

#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace corvana::test {

namespace {

// Eleven characters, so it passes the eight-character minimum of the password dialog in the tests
// where the password itself is not the subject.
const QString kCardPassword = QStringLiteral("card-pass-1");
// Fixed noon that the expected texts are built on: it becomes 20260310-1200 in the offered file
// name and 2026-03-10 12:00 in the status line.
const DateTime kCardNow = DateTime::local(2026, 3, 10, 12, 0);

// The backup card as the settings page shows it, in a themed window.
struct CardWindow
{
    // The card is created without a parent; adding it to the window's layout makes the window its
    // owner, so a CardWindow on the stack needs no explicit delete.
    explicit CardWindow(AppThemeMode mode = AppThemeMode::light) : controller(mode), theme(&controller, &window)
    {
        auto *column = new QVBoxLayout(&window);
        card = new SettingsCard(Glyph::save, QStringLiteral("备份与恢复"));
        section = new BackupSection;
        card->body()->addWidget(section);
        column->addWidget(card);
        // The stretch takes the spare height, which keeps the card at the top instead of spreading
        // it over the whole window.
        column->addStretch();
        window.resize(720, 560);
        window.show();
    }
    // The order of these members matters: theme is built from pointers to controller and window,
    // so it has to come after both, and it is destroyed before them.
    ThemeController controller;
    QWidget window;
    ThemeProvider theme;
    // Both pointers refer to widgets in the window's tree and own nothing; they dangle once the
    // CardWindow is gone, so a test that outlives it needs a QPointer.
    SettingsCard *card = nullptr;
    BackupSection *section = nullptr;
};

// Looks again at the topmost route on each poll, since the dialog appears some time after the
// operation was started. Gives null if the wait ends without one, so callers check the result
// before using it.
BackupPasswordDialog *openPasswordDialog()
{
    BackupPasswordDialog *found = nullptr;
    waitUntil([&found] {
        DialogRoute *route = DialogRoute::topmost();
        found = route ? route->findChild<BackupPasswordDialog *>() : nullptr;
        return found != nullptr;
    });
    return found;
}

// Matches the exact title and skips banners already marked as removed, which can still be children
// of the window. The message comes back as the second part of the pair; no match gives an empty
// optional.
std::optional<QPair<QString, QString>> bannerWith(QWidget *window, const QString &title)
{
    for (NoticeBanner *banner : window->findChildren<NoticeBanner *>())
        if (banner->title() == title && !banner->isRemoved())
            return QPair<QString, QString>(banner->title(), banner->message());
    return std::nullopt;
}

// Works from the top of the stack down. The loop ends because finishing a route takes it off the
// top; a route that stayed there would keep it spinning.
void closeRoutes()
{
    while (DialogRoute *route = DialogRoute::topmost())
        route->finish(0);
}

// Fresh preferences and a data folder with one space's file; the folder.
QString cardDataFolder(const TestEnv &env)
{
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    const QString data = env.path(QStringLiteral("corvana_local"));
    // The one file in the folder, which is why a backup made from it is later expected to hold
    // exactly one entry.
    writeBytes(data + QStringLiteral("/t1/notes.txt"), "notes");
    return data;
}

// Takes fractions so that a row can stop just short of a limit: 30 days less one hour is
// 2,588,400,000 ms, give or take one because the cast truncates.
qint64 daysMs(double days)
{
    return qint64(days * 86'400'000.0);
}

} // namespace

// Qt Test calls this before each test function and again for each data row, so a store that points
// into an earlier row's folder is not carried over.
void BackupSectionTest::init()
{
    PreferencesStore::resetInstanceForTests();
}

// Runs even when a failed check has left the test early, which is why the overrides are undone
// here and not at the end of each test. Some choosers capture locals of their test by reference,
// and those no longer exist at this point, so the choosers must not stay installed.
void BackupSectionTest::cleanup()
{
    closeRoutes();
    setSaveFileChooser({});
    setOpenFileChooser({});
    BackupSection::setDataFolderOverride({});
    DateTime::setClockOverride({});
}

// The rows sit on both sides of two limits: a backup counts as old from exactly 30 days, and a
// snooze ends at exactly 7 days. Having no backup at all gives no reminder, and an expired snooze
// does not raise one by itself: with a backup 10 days old the card stays quiet.
void BackupSectionTest::reminder_data()
{
    QTest::addColumn<double>("lastDaysAgo"); // negative: none
    QTest::addColumn<double>("dismissedDaysAgo");
    QTest::addColumn<bool>("due");
    // One hour as a part of a day, because the columns count days; 30 - hour is 29 days and 23
    // hours.
    const double hour = 1.0 / 24;
    QTest::newRow("never backed up") << -1.0 << -1.0 << false;
    QTest::newRow("29 days 23 hours") << 30 - hour << -1.0 << false;
    QTest::newRow("30 days") << 30.0 << -1.0 << true;
    QTest::newRow("snoozed 6 days 23 hours ago") << 40.0 << 7 - hour << false;
    QTest::newRow("snoozed 7 days ago") << 40.0 << 7.0 << true;
    QTest::newRow("snoozed long ago, backed up lately") << 10.0 << 20.0 << false;
}

void BackupSectionTest::reminder()
{
    QFETCH(double, lastDaysAgo);
    QFETCH(double, dismissedDaysAgo);
    QFETCH(bool, due);
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    ClockAt clock(kCardNow);
    const qint64 now = kCardNow.millisecondsSinceEpoch();
    // A negative column leaves its key unset, which is a different case from a stored zero. Both
    // times are written before the card exists, as nothing here asks it to refresh.
    if (lastDaysAgo >= 0)
        PreferencesStore::instance().setInt(BackupStatusStore::lastBackupKey, now - daysMs(lastDaysAgo));
    if (dismissedDaysAgo >= 0)
        PreferencesStore::instance().setInt(BackupStatusStore::dismissedKey, now - daysMs(dismissedDaysAgo));
    CardWindow host;
    QCOMPARE(host.section->reminderDue(), due);
    QCOMPARE(host.section->reminder()->isVisible(), due);
    // The wording for "no backup yet" depends on the last backup alone, so the snooze columns must
    // not influence it. Comparing two booleans checks both directions at once.
    QCOMPARE(host.section->statusText() == QStringLiteral("尚未备份过"), lastDaysAgo < 0);
}

// 31 days is past the 30-day limit, so the reminder starts visible and the test can watch it
// disappear.
void BackupSectionTest::snoozeHidesAndStores()
{
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    ClockAt clock(kCardNow);
    PreferencesStore::instance().setInt(BackupStatusStore::lastBackupKey, kCardNow.millisecondsSinceEpoch() - daysMs(31));
    CardWindow host;
    QVERIFY(host.section->reminder()->isVisible());
    auto *snooze = host.section->findChild<TextButton *>(QStringLiteral("backup_snooze"));
    QVERIFY(snooze);
    QCOMPARE(snooze->label(), QStringLiteral("稍后提醒（7 天内不再显示）"));
    snooze->activate();
    QVERIFY(!host.section->reminder()->isVisible());
    // An exact match is possible because the clock stands still; with a running clock the stored
    // value would lie a few milliseconds later.
    QCOMPARE(PreferencesStore::instance().getInt(BackupStatusStore::dismissedKey), kCardNow.millisecondsSinceEpoch());
}

// No clock is fixed here, since the line shows the stored time itself and not its age. The time is
// given and shown as local time, so the machine's time zone does not matter, and 9:07 also proves
// the padding to 09:07.
void BackupSectionTest::statusLine()
{
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    PreferencesStore::instance().setInt(BackupStatusStore::lastBackupKey,
                                        DateTime::local(2026, 3, 5, 9, 7).millisecondsSinceEpoch());
    CardWindow host;
    QCOMPARE(host.section->statusText(), QStringLiteral("上次备份：2026-03-05 09:07"));
    QVERIFY(host.section->backupButton()->isEnabled());
    QVERIFY(host.section->restoreButton()->isEnabled());
}

// Length is counted on the text as typed: one blank, six digits and one blank make eight
// characters and are accepted. Restore rows leave the confirmation empty because that form has no
// such field, while in an export an empty confirmation counts as a mismatch.
void BackupSectionTest::passwordRules_data()
{
    QTest::addColumn<bool>("forRestore");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("export 7") << false << QStringLiteral("1234567") << QStringLiteral("1234567") << QStringLiteral("密码至少 8 位");
    QTest::newRow("restore 7") << true << QStringLiteral("1234567") << QString() << QStringLiteral("密码至少 8 位");
    QTest::newRow("export 8") << false << QStringLiteral("12345678") << QStringLiteral("12345678") << QString();
    QTest::newRow("restore 8") << true << QStringLiteral("12345678") << QString() << QString();
    QTest::newRow("7 with blanks is not trimmed") << true << QStringLiteral(" 123456 ") << QString() << QString();
    QTest::newRow("export, empty confirmation") << false << QStringLiteral("12345678") << QString()
                                                << QStringLiteral("两次输入的密码不一致");
    QTest::newRow("export, differing") << false << QStringLiteral("12345678") << QStringLiteral("12345679")
                                       << QStringLiteral("两次输入的密码不一致");
}

// The callback fills result when the dialog accepts, so an empty result after submit() means the
// input was refused and the dialog must then show the expected error.
void BackupSectionTest::passwordRules()
{
    QFETCH(bool, forRestore);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    std::optional<BackupPasswordResult> result;
    BackupPasswordDialog dialog(forRestore, [&result](const BackupPasswordResult *answer) {
        if (answer)
            result = *answer;
    });
    keepActions(&dialog, dialog.actions());
    // Confirmation and screenshot box exist for an export only; for a restore both accessors give
    // null, hence the checks before their use below.
    QCOMPARE(dialog.confirmField() == nullptr, forRestore);
    QCOMPARE(dialog.screenshotsBox() == nullptr, forRestore);
    dialog.passwordField()->setText(password);
    if (dialog.confirmField())
        dialog.confirmField()->setText(confirmation);
    // The box starts off, so one activation turns it on and an accepted export has to report true.
    // A restore has no box and has to report false.
    if (dialog.screenshotsBox())
        dialog.screenshotsBox()->activate();
    dialog.submit();
    QCOMPARE(result.has_value(), error.isEmpty());
    if (result) {
        // Compared with the untouched input, so the row with blanks also proves that they reach
        // the caller.
        QCOMPARE(result->password, password);
        QCOMPARE(result->includeScreenshots, !forRestore);
    } else {
        QCOMPARE(dialog.errorLine(), error);
        // Typing clears the error text.
        QTest::keyClicks(dialog.passwordField()->editor(), QStringLiteral("x"));
        // The extra letter makes a seven-character password long enough, so the length message
        // must go. The mismatch message is exempt: the letter goes into the password field alone,
        // and the two fields still differ.
        QVERIFY(dialog.errorLine() != error || error == QStringLiteral("两次输入的密码不一致"));
    }
}

void BackupSectionTest::mismatchShowsWhileTyping()
{
    BackupPasswordDialog dialog(false, [](const BackupPasswordResult *) {});
    keepActions(&dialog, dialog.actions());
    dialog.show();
    QTest::keyClicks(dialog.passwordField()->editor(), QStringLiteral("abcdefgh"));
    // An untouched confirmation is not reported as a mismatch yet, although the two fields differ;
    // submitting in that state would be refused.
    QCOMPARE(dialog.errorLine(), QString());
    QTest::keyClicks(dialog.confirmField()->editor(), QStringLiteral("abc"));
    // The message appears without submit(): "abc" already differs from "abcdefgh", even though it
    // is a correct beginning.
    QCOMPARE(dialog.errorLine(), QStringLiteral("两次输入的密码不一致"));
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("backup_pw_mismatch")));
    // keyClicks adds to what the field holds, so it now contains "abcdefgh" and the message has to
    // vanish.
    QTest::keyClicks(dialog.confirmField()->editor(), QStringLiteral("defgh"));
    QCOMPARE(dialog.errorLine(), QString());
    QCOMPARE(dialog.obscureToggle()->label(), QStringLiteral("显示密码"));
    QVERIFY(dialog.passwordField()->isObscure());
    // One toggle controls both fields, and its label names what the next press will do, not the
    // present state.
    dialog.obscureToggle()->activate();
    QCOMPARE(dialog.obscureToggle()->label(), QStringLiteral("隐藏密码"));
    QVERIFY(!dialog.passwordField()->isObscure());
    QVERIFY(!dialog.confirmField()->isObscure());
}

// The choice depends on the box first and the size second. Without the screenshots, a known size
// adds a leading sentence: 5 * 1048576 bytes read as 5 MB. With them, the long warning starts at
// exactly 1 GiB, 1073741824 bytes; one byte less, or an unknown size, gives the short text.
void BackupSectionTest::screenshotNotice_data()
{
    QTest::addColumn<bool>("included");
    QTest::addColumn<qint64>("size"); // negative: unknown
    QTest::addColumn<QString>("text");
    const QString left = QStringLiteral("截图原件不在备份内：换机或重装后无法从备份找回，需要时请单独转移「截图原件」目录。");
    QTest::newRow("off, unknown") << false << qint64(-1) << left;
    QTest::newRow("off, known") << false << qint64(5 * 1048576) << QStringLiteral("本机截图原件约 5 MB。") + left;
    QTest::newRow("on, unknown") << true << qint64(-1) << QStringLiteral("已包含截图原件，备份体积会明显变大。");
    QTest::newRow("on, 1 GiB - 1") << true << qint64(1073741823) << QStringLiteral("已包含截图原件，备份体积会明显变大。");
    QTest::newRow("on, 1 GiB") << true << qint64(1073741824)
                               << QStringLiteral("已包含截图原件（约 1.0 GB）。体积较大：备份会占用较多内存和时间，期间请勿退出应用。");
}

void BackupSectionTest::screenshotNotice()
{
    QFETCH(bool, included);
    QFETCH(qint64, size);
    QFETCH(QString, text);
    // Turns the negative marker of the table into an empty optional, so that "unknown" is not
    // mistaken for a size.
    const std::optional<qint64> known = size < 0 ? std::nullopt : std::optional<qint64>(size);
    QCOMPARE(BackupPasswordDialog::screenshotNotice(included, known), text);
    // The same expectation is checked on a live dialog: the label must follow both the size and
    // the box, and with neither set it must already show the right text when the dialog is built.
    BackupPasswordDialog dialog(false, [](const BackupPasswordResult *) {});
    keepActions(&dialog, dialog.actions());
    if (known)
        dialog.setScreenshotSize(*known);
    if (included)
        dialog.screenshotsBox()->activate();
    QCOMPARE(dialog.findChild<StyledLabel *>(QStringLiteral("backup_screenshots_notice"))->plainText(), text);
}

// The two formatters differ on purpose of the table. The notice text rounds down to whole units
// below a gigabyte, so 1048575 bytes are 1023 KB. The export text rounds to one decimal, giving
// 1024.0 KB for the same number, starts at KB (1023 bytes are 1.0 KB) and stays in MB for 1.5 GiB.
void BackupSectionTest::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("exported");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B") << QStringLiteral("1.0 KB");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1 KB") << QStringLiteral("1.0 KB");
    QTest::newRow("1 MiB - 1") << qint64(1048575) << QStringLiteral("1023 KB") << QStringLiteral("1024.0 KB");
    QTest::newRow("1 MiB") << qint64(1048576) << QStringLiteral("1 MB") << QStringLiteral("1.0 MB");
    QTest::newRow("1.5 GiB") << qint64(1610612736) << QStringLiteral("1.5 GB") << QStringLiteral("1536.0 MB");
}

void BackupSectionTest::sizeTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, notice);
    QFETCH(QString, exported);
    QCOMPARE(backup::formatByteSize(bytes), notice);
    QCOMPARE(formatBackupSize(bytes), exported);
}

// A name that already ends in the extension must come out unchanged, not with the extension twice.
void BackupSectionTest::backupAppendsTheExtension_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("without extension") << QStringLiteral("mine") << QStringLiteral("mine.corvana_backup");
    QTest::newRow("with extension") << QStringLiteral("b.corvana_backup") << QStringLiteral("b.corvana_backup");
}

// Follows an export from the password to the finished file, then reads that file back to prove
// that it can be restored.
void BackupSectionTest::backupAppendsTheExtension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    TestEnv env;
    const QString data = cardDataFolder(env);
    BackupSection::setDataFolderOverride(data);
    ClockAt clock(kCardNow);
    QString offered;
    setSaveFileChooser([&](QWidget *, const FilePickerRequest &request, const QString &start) {
        offered = start;
        // A failing QCOMPARE leaves its function with a plain return, which does not compile in a
        // chooser that returns a QString. The checks therefore sit in a void lambda that is called
        // on the spot; after a failure the chooser still hands back a path.
        [&] {
            QCOMPARE(request.purpose, QStringLiteral("local_backup"));
            // The dialog adds the suffix, so it asks before replacing that file.
            QCOMPARE(request.defaultSuffix, QStringLiteral("corvana_backup"));
        }();
        // Given back without a suffix in the first row, so the export itself has to turn "mine"
        // into "mine.corvana_backup".
        return env.path(chosen);
    });
    CardWindow host;
    QCOMPARE(backupOpText(BackupOp::backup), QStringLiteral("_BackupOp.backup"));
    // Returns while the password dialog is still waiting for input, which lets the test fill in
    // the dialog from the same thread.
    auto running = host.section->backupNow();
    BackupPasswordDialog *dialog = openPasswordDialog();
    QVERIFY(dialog);
    dialog->passwordField()->setText(kCardPassword);
    dialog->confirmField()->setText(kCardPassword);
    dialog->submit();
    // Waits for both the end of the operation and its banner, so the checks below do not depend on
    // which of the two comes first.
    QVERIFY(waitUntil([&] { return !host.section->runningOp() && bannerWith(&host.window, QStringLiteral("备份完成")); }));
    QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("corvana-backup-20260310-1200.corvana_backup"));
    QVERIFY(QFileInfo::exists(env.path(written)));
    QVERIFY(bannerWith(&host.window, QStringLiteral("备份完成"))->second.startsWith(QStringLiteral("已导出 ")));
    QCOMPARE(PreferencesStore::instance().getInt(BackupStatusStore::lastBackupKey), kCardNow.millisecondsSinceEpoch());
    QCOMPARE(host.section->statusText(), QStringLiteral("上次备份：2026-03-10 12:00"));
    // The file restores with the same password.
    QCOMPARE(prepareRestore(env.path(written), kCardPassword, data).entries.size(), 1);
}

void BackupSectionTest::wrongRestorePassword()
{
    TestEnv env;
    const QString data = cardDataFolder(env);
    const QString file = env.path(QStringLiteral("a.corvana_backup"));
    // Builds the backup directly, without the card, so that the restore is the one operation under
    // test.
    LocalBackup::buildPayload(kCardPassword, false, data, file, 1000);
    // Taken before the restore starts; the comparison at the end shows that a refused password
    // leaves the data folder as it was.
    const auto before = folderContents(data);
    BackupSection::setDataFolderOverride(data);
    setOpenFileChooser([file](QWidget *, const FilePickerRequest &) { return QStringList{file}; });
    CardWindow host;
    auto running = host.section->restoreFromBackup();
    BackupPasswordDialog *dialog = openPasswordDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isForRestore());
    dialog->passwordField()->setText(QStringLiteral("not the password"));
    dialog->submit();
    QVERIFY(waitUntil([&] { return bannerWith(&host.window, QStringLiteral("恢复失败")).has_value(); }));
    // One message covers a wrong password and a damaged file alike; a database that turns out
    // broken after a correct password has a message of its own.
    QCOMPARE(bannerWith(&host.window, QStringLiteral("恢复失败"))->second, QStringLiteral("密码错误或备份文件已损坏"));
    QVERIFY(!host.section->runningOp());
    QVERIFY(host.section->backupButton()->isEnabled());
    QVERIFY(host.section->restoreButton()->isEnabled());
    QCOMPARE(folderContents(data), before);
    // The failed attempt must also clear away its temporary work folder.
    QVERIFY(namesStartingWith(env.home(), QStringLiteral("corvana_backup_work-")).isEmpty());
}

void BackupSectionTest::exportEndingAfterTheCardClosedIsRecorded()
{
    TestEnv env;
    const QString data = cardDataFolder(env);
    BackupSection::setDataFolderOverride(data);
    ClockAt clock(kCardNow);
    const QString written = env.path(QStringLiteral("closed.corvana_backup"));
    // Held by pointer so that the window can be destroyed in the middle of the export. The
    // QPointer turns null when the section is deleted and so tells the test when that has
    // happened.
    auto host = std::make_unique<CardWindow>();
    QPointer<BackupSection> section = host->section;
    setSaveFileChooser([&](QWidget *, const FilePickerRequest &, const QString &) {
        // The settings page goes while the export runs on its worker.
        QTimer::singleShot(0, [&host] { host.reset(); });
        return written;
    });
    auto running = section->backupNow();
    BackupPasswordDialog *dialog = openPasswordDialog();
    QVERIFY(dialog);
    dialog->passwordField()->setText(kCardPassword);
    dialog->confirmField()->setText(kCardPassword);
    dialog->submit();
    // The order of the waits follows the events: first the card goes, then the export ends. With
    // no section left to ask for its running operation, the returned handle is what tells that the
    // work is done.
    QVERIFY(waitUntil([&] { return !section; }));
    QVERIFY(waitUntil([&] { return running.isReady(); }));
    QVERIFY(QFileInfo::exists(written));
    // The time of the backup has to be stored although the section that started it no longer
    // exists.
    QCOMPARE(PreferencesStore::instance().getInt(BackupStatusStore::lastBackupKey), kCardNow.millisecondsSinceEpoch());
    // A card opened later knows the backup.
    CardWindow again;
    QCOMPARE(again.section->statusText(), QStringLiteral("上次备份：2026-03-10 12:00"));
}

void BackupSectionTest::damagedBackupShowsItsOwnReason()
{
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    const QString source = env.path(QStringLiteral("source"));
    // Begins with the 16-byte signature of a SQLite file, including the closing zero byte, and
    // goes on with filler. It therefore looks like a database at first sight but cannot be used as
    // one.
    writeBytes(source + QStringLiteral("/t1/corvana.db"), QByteArray("SQLite format 3").append('\0').append(QByteArray(4000, 'x')));
    const QString file = env.path(QStringLiteral("damaged.corvana_backup"));
    // Packed with the password entered later, so the archive opens normally and the restore fails
    // because of its content.
    LocalBackup::buildPayload(kCardPassword, false, source, file, 1000);
    const QString data = env.path(QStringLiteral("corvana_local"));
    writeBytes(data + QStringLiteral("/t1/notes.txt"), "notes");
    const auto before = folderContents(data);
    BackupSection::setDataFolderOverride(data);
    setOpenFileChooser([file](QWidget *, const FilePickerRequest &) { return QStringList{file}; });
    CardWindow host;
    // Goes through a real click on the button, where the other restore tests call the section's
    // method.
    QTest::mouseClick(host.section->restoreButton(), Qt::LeftButton, {}, host.section->restoreButton()->rect().center());
    BackupPasswordDialog *dialog = openPasswordDialog();
    QVERIFY(dialog);
    dialog->passwordField()->setText(kCardPassword);
    dialog->submit();
    CorvanaButton *restore = nullptr;
    QVERIFY(waitUntil([&] {
        DialogRoute *route = DialogRoute::topmost();
        // While the password route is still on top this finds nothing and the polling goes on; the
        // confirm button appears with the next route.
        restore = route ? route->findChild<CorvanaButton *>(QStringLiteral("restore_confirm_ok")) : nullptr;
        return restore && restore->isVisible();
    }));
    QTest::mouseClick(restore, Qt::LeftButton, {}, restore->rect().center());
    QVERIFY(waitUntil([&] { return bannerWith(&host.window, QStringLiteral("恢复失败")).has_value(); }));
    QCOMPARE(bannerWith(&host.window, QStringLiteral("恢复失败"))->second, QStringLiteral("备份中的数据库已损坏，当前数据未受影响"));
    QVERIFY(!host.section->runningOp());
    QCOMPARE(folderContents(data), before);
    // Neither a copy of the old data nor a work folder may remain, since the damage must be
    // noticed before the current data is replaced.
    QVERIFY(namesStartingWith(env.home(), QStringLiteral("corvana_local.pre-restore-")).isEmpty());
    QVERIFY(namesStartingWith(env.home(), BackupWorkFolder::namePrefix).isEmpty());
}

void BackupSectionTest::clickWhileRunningDoesNothing()
{
    TestEnv env;
    PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs.json")));
    BackupSection::setDataFolderOverride(env.path(QStringLiteral("corvana_local")));
    int opened = 0;
    setOpenFileChooser([&opened](QWidget *, const FilePickerRequest &) {
        ++opened;
        return QStringList();
    });
    CardWindow host;
    bool sawRunning = false;
    int asked = 0;
    // The chooser is called in the middle of an export, so a second attempt made inside it is
    // certain to meet a running operation.
    setSaveFileChooser([&](QWidget *, const FilePickerRequest &, const QString &) {
        ++asked;
        // The export runs from here on: both buttons are off and a click does nothing.
        sawRunning = host.section->runningOp() == BackupOp::backup;
        [&] {
            QVERIFY(!host.section->backupButton()->isEnabled());
            QVERIFY(!host.section->restoreButton()->isEnabled());
        }();
        // Both calls must end without effect. A restore that went ahead would raise opened, and a
        // second backup would bring up another password dialog, which the check for an open route
        // would catch.
        auto ignored = host.section->restoreFromBackup();
        auto ignoredToo = host.section->backupNow();
        // An empty path means the user cancelled: the operation ends without a banner.
        return QString();
    });
    auto running = host.section->backupNow();
    BackupPasswordDialog *dialog = openPasswordDialog();
    QVERIFY(dialog);
    dialog->passwordField()->setText(kCardPassword);
    dialog->confirmField()->setText(kCardPassword);
    dialog->submit();
    // Requiring asked == 1 ties the wait to a chooser that has run once; an idle section alone
    // would not show that.
    QVERIFY(waitUntil([&] { return asked == 1 && !host.section->runningOp(); }));
    QVERIFY(sawRunning);
    QCOMPARE(opened, 0);
    QVERIFY(!DialogRoute::topmost());
    QVERIFY(host.window.findChildren<NoticeBanner *>().isEmpty());
}

// Walks through each state of the card and its dialogs in both palettes, saves a picture of each
// as a test artifact and checks what depends on the state or the colour.
void BackupSectionTest::savesScreenshotsOfBothPalettes()
{
    TestEnv env;
    for (const AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark}) {
        const QString suffix = mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        // Each palette gets its own preferences file, otherwise the dark pass would start with the
        // backup time that the light pass stored.
        PreferencesStore::resetInstanceForTests(env.path(QStringLiteral("prefs-") + suffix + QStringLiteral(".json")));
        ClockAt clock(kCardNow);
        {
            // Lives in its own scope, so this window is gone before the backup time changes; the
            // next card is built afterwards and picks the time up.
            CardWindow host(mode);
            QVERIFY(!host.section->reminder()->isVisible());
            QCOMPARE(host.section->statusText(), QStringLiteral("尚未备份过"));
            QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("backup-card-") + suffix + QStringLiteral(".png"))));
        }
        PreferencesStore::instance().setInt(BackupStatusStore::lastBackupKey, kCardNow.millisecondsSinceEpoch() - daysMs(45));
        CardWindow host(mode);
        const AppPalette &palette = host.theme.palette();
        QVERIFY(host.section->reminder()->isVisible());
        auto *note = host.section->reminder()->findChild<TintedNote *>();
        QCOMPARE(note->text(), QStringLiteral("已超过 30 天未备份，建议立即备份重要数据"));
        QCOMPARE(note->tint(), palette.warning);
        const QImage shot = host.window.grab().toImage();
        QVERIFY(shot.save(artifactPath(QStringLiteral("backup-card-reminder-") + suffix + QStringLiteral(".png"))));

        for (const bool forRestore : {false, true}) {
            auto showing = BackupPasswordDialog::ask(&host.window, forRestore);
            BackupPasswordDialog *dialog = openPasswordDialog();
            QVERIFY(dialog);
            // Gives the dialog a chance to handle its pending layout and paint events before the
            // picture is taken.
            QCoreApplication::processEvents();
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->findChild<QWidget *>(QStringLiteral("backup_screenshots_notice")) != nullptr, !forRestore);
            QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("backup-password-")
                                                         + (forRestore ? QStringLiteral("restore-") : QStringLiteral("export-"))
                                                         + suffix + QStringLiteral(".png"))));
            // Clears the stack, so the next wait for a topmost route finds the new dialog and not
            // this one.
            closeRoutes();
        }
        for (const bool hasScreenshots : {true, false}) {
            auto confirming = confirmRestoreDialog(&host.window, hasScreenshots);
            QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
            auto *hint = DialogRoute::topmost()->findChild<StyledLabel *>(QStringLiteral("restore_confirm_screenshots_hint"));
            QVERIFY(hint);
            // A backup without screenshots makes the hint stand out in the warning colour and at
            // least demi-bold; with screenshots it must have neither.
            QCOMPARE(hint->currentStyle().color == palette.warning, !hasScreenshots);
            QCOMPARE(hint->currentStyle().font.weight() >= QFont::DemiBold, !hasScreenshots);
            QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("backup-confirm-")
                                                         + (hasScreenshots ? QStringLiteral("with-") : QStringLiteral("without-"))
                                                         + suffix + QStringLiteral(".png"))));
            closeRoutes();
        }
        auto exiting = showExitDialog(&host.window, QStringLiteral("恢复完成"), QStringLiteral("数据已恢复，但自动重启失败。请重新打开应用。"));
        QVERIFY(waitUntil([] { return DialogRoute::topmost() != nullptr; }));
        auto *quit = DialogRoute::topmost()->findChild<CorvanaButton *>(QStringLiteral("backup_exit_quit"));
        QVERIFY(quit && quit->isVisible() && quit->isEnabled());
        QVERIFY(host.window.grab().save(artifactPath(QStringLiteral("backup-exit-") + suffix + QStringLiteral(".png"))));
        // The dialog is left through its own button here, not through closeRoutes(), so the wait
        // below proves that the button takes its route down.
        quit->activate();
        QVERIFY(waitUntil([] { return DialogRoute::topmost() == nullptr; }));
    }
}

} // namespace corvana::test
