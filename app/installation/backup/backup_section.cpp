/*
 * Builds the settings card that exports and restores encrypted local backups, together with its
 * password, confirmation and exit dialogs. Both flows are coroutines started by the card's
 * buttons: they ask for a password, hand the heavy work to LocalBackup or BackupRestorer, then
 * report through a banner, a toast or a dialog. The card's m_op marks the running operation and
 * locks both buttons, and refresh() turns the current state into widgets. The card can be
 * destroyed during any wait, so the flows hold a QPointer to it and test that before touching
 * members again. The times behind the reminder are kept in the preferences store.
 */
#include "app/installation/backup/backup_section.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/preferences_store.h"
#include "app/installation/backup/local_backup.h"
#include "app/shell_api/navigator.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_button.h"
#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/file_reveal.h"
#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/notice_banner.h"
#include "app/ui_kit/styled_label.h"
#include "app/ui_kit/text_button.h"
#include "app/ui_kit/text_styles.h"
#include "app/ui_kit/tinted_note.h"
#include "app/ui_kit/toast.h"
#include "app/ui_kit/toggle_switch.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace corvana {

namespace {

const QString kBackupCardTag = QStringLiteral("LocalBackup");
// The units are binary although the labels say GB and MB: 1024 * 1024 * 1024 and 1024 * 1024
// bytes.
constexpr qint64 kOneGiB = 1'073'741'824;
constexpr qint64 kOneMiB = 1'048'576;
constexpr qint64 kDayMs = 86'400'000;

// Returns a reference to a function-local static, so setDataFolderOverride() assigns through it
// and the value lasts for the whole process. An empty string means that no override is set.
QString &backupDataFolderOverride()
{
    static QString folder;
    return folder;
}

// Sorts a caught failure by rethrowing it: a BackupError yields its own text for the user,
// anything else yields none and the caller falls back to a generic message. `error` must not be
// null, which holds for std::current_exception() taken inside a handler.
std::optional<QString> backupErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackupError &e) {
        return e.message();
    } catch (...) {
        return std::nullopt;
    }
}

// Swallows its own failure on purpose. The backup file is already written at this point, and an
// exception here would land in the handler of backupNow() and report a finished export as failed.
void recordBackupTime(const DateTime &at)
{
    try {
        BackupStatusStore(PreferencesStore::instance()).setLastBackupAt(at);
    } catch (...) {
        Logger::warning(QStringLiteral("备份时间未能记录: ") + describeException(std::current_exception()), kBackupCardTag);
    }
}

FilePickerRequest backupPickerRequest()
{
    FilePickerRequest request;
    request.purpose = QStringLiteral("local_backup");
    request.nameFilter = QStringLiteral("*.corvana_backup");
    return request;
}

// The suggested name is joined to the start folder kept for the same "local_backup" purpose the
// request carries. backupNow() treats an empty result as a cancelled choice.
QString pickBackupSaveLocation(QWidget *context, const QString &suggestedName)
{
    FilePickerRequest request = backupPickerRequest();
    request.defaultSuffix = QStringLiteral("corvana_backup");
    return pickFileToSave(context, request,
                          filePickerStartFolder(QStringLiteral("local_backup")) + QLatin1Char('/') + suggestedName);
}

// Only the first picked file counts; an empty list and an empty first path both come back as no
// choice.
std::optional<QString> pickBackupFile(QWidget *context)
{
    const QStringList picked = pickFilesToOpen(context, backupPickerRequest());
    if (picked.isEmpty() || picked.first().isEmpty())
        return std::nullopt;
    return picked.first();
}

// The three style helpers are handed to labels as functions, not as finished styles, so the colour
// comes from whichever palette the label passes in.
TextStyle warningLineStyle(const AppPalette &palette)
{
    return textStyle(13, 600, palette.warning);
}

TextStyle dangerLineStyle(const AppPalette &palette)
{
    return textStyle(12, 400, palette.danger);
}

TextStyle backupBodyStyle(const AppPalette &palette)
{
    return textStyle(13, 400, palette.textSecondary);
}

} // namespace

namespace backup {

// GB keeps one decimal, while MB and KB use integer division and so round down: 1,610,612,736
// bytes give "1.5 GB", but 1,572,864 bytes give "1 MB". The limits are inclusive, so exactly 1024
// bytes read "1 KB".
QString formatByteSize(qint64 bytes)
{
    if (bytes >= kOneGiB)
        return QString::number(double(bytes) / double(kOneGiB), 'f', 1) + QStringLiteral(" GB");
    if (bytes >= kOneMiB)
        return QString::number(bytes / kOneMiB) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

} // namespace backup

// Unlike backup::formatByteSize(), this always shows one decimal and has no unit below KB or above
// MB: 512 bytes give "0.5 KB", 1,572,864 give "1.5 MB" and 2 GiB give "2048.0 MB".
QString formatBackupSize(qint64 bytes)
{
    if (bytes >= kOneMiB)
        return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString backupOpText(BackupOp op)
{
    return op == BackupOp::backup ? QStringLiteral("_BackupOp.backup") : QStringLiteral("_BackupOp.restore");
}

// --- stored times ---

std::optional<DateTime> BackupStatusStore::lastBackupAt() const
{
    // A key that was never stored comes back as no value, which the card shows as "never backed
    // up"; it is not turned into the epoch.
    const auto ms = m_store->getInt(lastBackupKey);
    return ms ? std::optional(DateTime::fromMillisecondsSinceEpoch(*ms)) : std::nullopt;
}

std::optional<DateTime> BackupStatusStore::reminderDismissedAt() const
{
    const auto ms = m_store->getInt(dismissedKey);
    return ms ? std::optional(DateTime::fromMillisecondsSinceEpoch(*ms)) : std::nullopt;
}

void BackupStatusStore::setLastBackupAt(const DateTime &at)
{
    // Written as epoch milliseconds, the form lastBackupAt() reads back. Changing the unit here
    // would misread values already stored.
    m_store->setInt(lastBackupKey, at.millisecondsSinceEpoch());
}

void BackupStatusStore::setReminderDismissedAt(const DateTime &at)
{
    m_store->setInt(dismissedKey, at.millisecondsSinceEpoch());
}

// --- password dialog ---

BackupPasswordDialog::BackupPasswordDialog(bool forRestore,
                                           std::function<void(const BackupPasswordResult *)> close,
                                           QWidget *parent)
    : QWidget(parent), m_forRestore(forRestore), m_close(std::move(close))
{
    // Restore mode builds only the password field, the error line and the toggle. The confirmation
    // field, the checkbox and the screenshot notice exist in backup mode alone, so their pointers
    // need a check wherever both modes share code.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *notice = new TintedNote(
        Glyph::infoOutline,
        forRestore ? QStringLiteral("输入创建该备份时设置的密码。密码错误不会影响当前数据。")
                   : QStringLiteral("备份文件将使用此密码加密（AES-256）。密码丢失将无法恢复备份，请妥善保管。"),
        &AppPalette::info, this);
    notice->setObjectName(QStringLiteral("backup_pw_notice"));
    column->addWidget(notice);

    QPointer<BackupPasswordDialog> self(this);
    FormTextField::Options first;
    first.label = forRestore ? QStringLiteral("备份密码") : QStringLiteral("新密码（至少 8 位）");
    first.obscure = true;
    first.autofocus = true;
    // Typing drops the error left by the last submit, so a corrected entry is no longer shown as
    // wrong and the live mismatch check in refresh() can take over the line.
    const auto typed = [self](const QString &) {
        if (self) {
            self->m_errorText.clear();
            self->refresh();
        }
    };
    first.onChanged = typed;
    // Enter submits directly when restoring, since there is one field; when creating a backup it
    // moves on to the confirmation field instead.
    first.onSubmitted = [self](const QString &) {
        if (!self)
            return;
        if (self->m_forRestore)
            self->submit();
        else if (self->m_confirm && self->m_confirm->editor())
            self->m_confirm->editor()->setFocus(Qt::OtherFocusReason);
    };
    m_password = new FormTextField(std::move(first), this);
    m_password->setObjectName(QStringLiteral("backup_pw"));
    column->addWidget(m_password);

    if (!forRestore) {
        FormTextField::Options second;
        second.label = QStringLiteral("再次输入密码");
        second.obscure = true;
        second.onChanged = typed;
        second.onSubmitted = [self](const QString &) {
            if (self)
                self->submit();
        };
        m_confirm = new FormTextField(std::move(second), this);
        m_confirm->setObjectName(QStringLiteral("backup_pw_confirm"));
        column->addWidget(m_confirm);
    }

    m_error = new StyledLabel(QString(), dangerLineStyle, this);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    m_toggle = new TextButton(QStringLiteral("显示密码"), [self] {
        if (!self)
            return;
        self->m_obscured = !self->m_obscured;
        self->refresh();
    });
    m_toggle->setObjectName(QStringLiteral("backup_pw_toggle"));
    m_toggle->setLabelSize(12);
    column->addWidget(m_toggle, 0, Qt::AlignRight);

    if (!forRestore) {
        m_screenshots = new LabeledCheckbox(
            false,
            [self](bool ticked) {
                if (!self)
                    return;
                self->m_includeScreenshots = ticked;
                self->refresh();
            },
            QStringLiteral("包含截图原件"), this);
        m_screenshots->setObjectName(QStringLiteral("backup_include_screenshots"));
        column->addWidget(m_screenshots);
        m_notice = new StyledLabel(QString(), backupBodyStyle, this);
        m_notice->setObjectName(QStringLiteral("backup_screenshots_notice"));
        m_notice->setWordWrap(true);
        column->addWidget(m_notice);
    }

    auto *cancel = new CorvanaButton(
        QStringLiteral("取消"),
        [self] {
            if (self && self->m_close)
                self->m_close(nullptr);
        },
        CorvanaButtonVariant::secondary);
    cancel->setObjectName(QStringLiteral("backup_pw_cancel"));
    auto *ok = new CorvanaButton(QStringLiteral("确定"), [self] {
        if (self)
            self->submit();
    });
    ok->setObjectName(QStringLiteral("backup_pw_ok"));
    // The buttons are not placed in this widget's layout: ask() passes them to the dialog frame
    // through actions().
    m_actions = {cancel, ok};
    // Must come after the widgets are built, because refresh() uses the error label, the password
    // field and the toggle without null checks.
    refresh();
}

// Chooses the text from the checkbox and the size, which is unknown until counting ends. Unticked,
// a known size of 5 MiB is quoted as "5 MB" before the warning that originals are left out.
// Ticked, the size and the memory and time warning appear only from 1 GiB upwards: 3,221,225,472
// bytes read "3.0 GB", while an unknown or smaller size gets the short line.
QString BackupPasswordDialog::screenshotNotice(bool includeScreenshots, std::optional<qint64> size)
{
    if (!includeScreenshots) {
        QString text;
        if (size)
            text = QStringLiteral("本机截图原件约 ") + backup::formatByteSize(*size) + QStringLiteral("。");
        return text + QStringLiteral("截图原件不在备份内：换机或重装后无法从备份找回，需要时请单独转移「截图原件」目录。");
    }
    if (!size || *size < kOneGiB)
        return QStringLiteral("已包含截图原件，备份体积会明显变大。");
    return QStringLiteral("已包含截图原件（约 ") + backup::formatByteSize(*size)
        + QStringLiteral("）。体积较大：备份会占用较多内存和时间，期间请勿退出应用。");
}

// The length check runs in both modes and comes first, so a short password is reported before a
// mismatch. QString::size() counts UTF-16 units, so a character outside the basic plane counts as
// two. The mode is tested before m_confirm is used, as that pointer is not set when restoring.
void BackupPasswordDialog::submit()
{
    const QString password = m_password->text();
    if (password.size() < 8) {
        m_errorText = QStringLiteral("密码至少 8 位");
    } else if (!m_forRestore && m_confirm->text() != password) {
        m_errorText = QStringLiteral("两次输入的密码不一致");
    } else {
        // The result lives on this stack frame, so the pointer is good only during the call; the
        // callback made in ask() copies it.
        const BackupPasswordResult result{password, m_includeScreenshots};
        if (m_close)
            m_close(&result);
        return;
    }
    refresh();
}

void BackupPasswordDialog::setScreenshotSize(qint64 size)
{
    m_screenshotSize = size;
    refresh();
}

// isVisibleTo() ignores whether the dialog itself is on screen, so the error line can be read
// before the dialog is shown.
QString BackupPasswordDialog::errorLine() const
{
    return m_error->isVisibleTo(this) ? m_error->plainText() : QString();
}

// An error from submit() has priority over the live mismatch check. That check waits until the
// confirmation field has text: with "abcdefgh" above, an empty second field shows nothing and
// "abc" shows the mismatch.
void BackupPasswordDialog::refresh()
{
    QString line = m_errorText;
    QString key = QStringLiteral("backup_pw_error");
    if (line.isEmpty() && m_confirm && !m_confirm->text().isEmpty() && m_confirm->text() != m_password->text()) {
        line = QStringLiteral("两次输入的密码不一致");
        key = QStringLiteral("backup_pw_mismatch");
    }
    // The object name follows the kind of error, so a lookup by name must use the one that matches
    // the current state.
    m_error->setObjectName(key);
    m_error->setPlainText(line);
    m_error->setVisible(!line.isEmpty());
    m_password->setObscure(m_obscured);
    if (m_confirm)
        m_confirm->setObscure(m_obscured);
    m_toggle->setLabel(m_obscured ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
    if (m_notice)
        m_notice->setPlainText(screenshotNotice(m_includeScreenshots, m_screenshotSize));
}

void BackupPasswordDialog::loadScreenshotSize(SizeLoader loader)
{
    if (!loader)
        return;
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine frame while captures would die with the temporary lambda. Holding the
    // loader there also keeps its closure alive until the count is done.
    QPointer<BackupPasswordDialog> self(this);
    auto loading = [](QPointer<BackupPasswordDialog> dialog, SizeLoader load) -> QCoro::Task<> {
        // The size is only a hint in the notice, so a failed count is logged and the dialog keeps
        // the text for an unknown size.
        try {
            const qint64 size = co_await load();
            if (dialog)
                dialog->setScreenshotSize(size);
        } catch (...) {
            Logger::debug(QStringLiteral("截图原件体积统计失败（忽略）: ") + describeException(std::current_exception()),
                          kBackupCardTag);
        }
    }(self, std::move(loader));
    Q_UNUSED(loading);
}

QCoro::Task<std::optional<BackupPasswordResult>> BackupPasswordDialog::ask(QWidget *context, bool forRestore,
                                                                            SizeLoader sizeLoader)
{
    // The answer travels through a shared optional held by both this coroutine and the close
    // callback, so reading it after the wait does not depend on the dialog still existing. It
    // stays empty when the dialog is cancelled or dismissed.
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto result = std::make_shared<std::optional<BackupPasswordResult>>();
    auto close = [guard, result](const BackupPasswordResult *answer) {
        // The first close wins. A button, the frame's close control and a dismissal all end up
        // here, and later calls must not overwrite the answer or finish the route twice.
        if (!guard || guard->isFinished())
            return;
        if (answer)
            result->emplace(*answer);
        guard->finish(1);
    };
    auto *body = new BackupPasswordDialog(forRestore, close);
    body->setObjectName(QStringLiteral("backup_password_dialog"));
    DialogFrame::Options frame;
    frame.title = forRestore ? QStringLiteral("输入备份密码") : QStringLiteral("设置备份密码");
    frame.content = body;
    frame.actions = body->actions();
    frame.width = width;
    frame.onClose = [close] { close(nullptr); };
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss([close] { close(nullptr); });
    route->present();
    // Started after the dialog is presented and not awaited, so a slow count never delays typing a
    // password; the notice is updated when the size arrives. An empty loader is ignored.
    body->loadScreenshotSize(std::move(sizeLoader));
    co_await route->answer();
    std::optional<BackupPasswordResult> answer = *result;
    co_return answer;
}

// --- restore confirmation and exit dialog ---

QCoro::Task<bool> confirmRestoreDialog(QWidget *context, bool hasScreenshots)
{
    // The shared flag starts as false and only the restore button sets it to true, so cancelling,
    // closing or dismissing the dialog all count as a refusal.
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    auto confirmed = std::make_shared<bool>(false);
    auto answer = [guard, confirmed](bool yes) {
        if (!guard || guard->isFinished())
            return;
        *confirmed = yes;
        guard->finish(1);
    };
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(DialogFrame::bodyText(
        QStringLiteral("备份中的数据将覆盖当前本地数据。恢复前，现有数据目录会整体改名保留为 "
                       "corvana_local.pre-restore-…（与数据目录并列），不会删除。恢复完成后应用会自动重启。"),
        body));
    // Without originals in the backup, the renamed old folder holds the only copies on this
    // machine, hence the warning style and the request to keep it.
    auto *hint = new StyledLabel(
        hasScreenshots ? QStringLiteral("该备份包含截图原件。确认恢复无误后，可自行删除 pre-restore 目录。")
                       : QStringLiteral("该备份不含截图原件。本机现有的截图原件会随旧数据留在 pre-restore "
                                        "目录里——那是它们唯一的一份，请保留 pre-restore 目录，不要删除。"),
        hasScreenshots ? StyledLabel::StyleFn(backupBodyStyle) : StyledLabel::StyleFn(warningLineStyle), body);
    hint->setObjectName(QStringLiteral("restore_confirm_screenshots_hint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto *cancel = new CorvanaButton(QStringLiteral("取消"), [answer] { answer(false); },
                                     CorvanaButtonVariant::secondary);
    cancel->setObjectName(QStringLiteral("restore_confirm_cancel"));
    auto *restore = new CorvanaButton(QStringLiteral("恢复"), [answer] { answer(true); });
    restore->setObjectName(QStringLiteral("restore_confirm_ok"));
    DialogFrame::Options frame;
    frame.title = QStringLiteral("确认恢复备份？");
    frame.content = body;
    frame.actions = {cancel, restore};
    frame.width = 440;
    frame.onClose = [answer] { answer(false); };
    route->setContent(new DialogFrame(std::move(frame)));
    route->setOnDismiss([answer] { answer(false); });
    route->present();
    co_await route->answer();
    const bool yes = *confirmed;
    co_return yes;
}

QCoro::Task<> showExitDialog(QWidget *context, QString title, QString message)
{
    // Title and message are taken by value, so the coroutine owns them across the wait. Backdrop
    // dismissal is off and no close handler is set here: the quit button is what finishes the
    // route. Ending the application is left to the caller.
    auto *route = new DialogRoute(context);
    QPointer<DialogRoute> guard(route);
    route->setDismissOnBackdrop(false);
    auto *quit = new CorvanaButton(QStringLiteral("退出应用"), [guard] {
        if (guard && !guard->isFinished())
            guard->finish(1);
    });
    quit->setObjectName(QStringLiteral("backup_exit_quit"));
    DialogFrame::Options frame;
    frame.title = std::move(title);
    frame.content = DialogFrame::bodyText(message);
    frame.actions = {quit};
    frame.width = 480;
    route->setContent(new DialogFrame(std::move(frame)));
    route->present();
    co_await route->answer();
}

// --- the card ---

BackupSection::BackupSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("backupSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *intro = new StyledLabel(
        QStringLiteral("本地数据建议定期备份。备份文件使用你设置的密码加密（AES-256），请妥善保管密码——密码丢失将"
                       "无法恢复备份内容。备份默认不含截图原件，需要时可在备份时勾选包含。"),
        backupBodyStyle, this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    QPointer<BackupSection> self(this);
    m_reminder = new QWidget(this);
    m_reminder->setObjectName(QStringLiteral("backup_reminder"));
    auto *reminderColumn = new QVBoxLayout(m_reminder);
    reminderColumn->setContentsMargins(0, 0, 0, 0);
    reminderColumn->setSpacing(6);
    reminderColumn->addWidget(new TintedNote(Glyph::warning,
                                             QStringLiteral("已超过 30 天未备份，建议立即备份重要数据"),
                                             &AppPalette::warning, m_reminder));
    auto *snooze = new TextButton(QStringLiteral("稍后提醒（7 天内不再显示）"), [self] {
        if (self)
            self->snoozeReminder();
    });
    snooze->setObjectName(QStringLiteral("backup_snooze"));
    snooze->setLabelSize(12);
    snooze->setColor([](const AppPalette &p) { return p.textSecondary; });
    reminderColumn->addWidget(snooze, 0, Qt::AlignRight);
    column->addWidget(m_reminder);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_status = new StyledLabel(QString(), [](const AppPalette &p) { return textStyle(13, 400, p.textSecondary); },
                               this);
    m_status->setObjectName(QStringLiteral("backup_status"));
    row->addWidget(m_status, 1);
    m_restore = new CorvanaButton(
        QStringLiteral("从备份恢复"),
        [self] {
            // A click handler cannot wait, so the task is started and its handle dropped. The flow
            // continues on its own and handles its failures itself.
            if (self) {
                auto running = self->restoreFromBackup();
                Q_UNUSED(running);
            }
        },
        CorvanaButtonVariant::secondary, CorvanaButtonSize::small, this);
    m_restore->setObjectName(QStringLiteral("backup_restore"));
    row->addWidget(m_restore);
    m_backup = new CorvanaButton(
        QStringLiteral("立即备份"),
        [self] {
            if (self) {
                auto running = self->backupNow();
                Q_UNUSED(running);
            }
        },
        CorvanaButtonVariant::primary, CorvanaButtonSize::small, this);
    m_backup->setObjectName(QStringLiteral("backup_now"));
    row->addWidget(m_backup);
    column->addLayout(row);

    // Comes last because it ends in refresh(), which writes to the reminder, the status label and
    // both buttons.
    loadStatus();
}

void BackupSection::setDataFolderOverride(const QString &folder)
{
    backupDataFolderOverride() = folder;
}

// An empty override falls back to the regular folder, so setting an empty string undoes an earlier
// override.
QString BackupSection::dataFolder()
{
    const QString &folder = backupDataFolderOverride();
    return folder.isEmpty() ? LocalBackup::dataFolder() : folder;
}

// The store is kept only after both reads have succeeded. If the preferences cannot be opened, the
// card still works: it shows no earlier backup and m_store stays empty.
void BackupSection::loadStatus()
{
    try {
        BackupStatusStore store(PreferencesStore::instance());
        m_lastBackupAt = store.lastBackupAt();
        m_dismissedAt = store.reminderDismissedAt();
        m_store = store;
    } catch (...) {
        Logger::debug(QStringLiteral("备份状态读取降级: ") + describeException(std::current_exception()), kBackupCardTag);
    }
    refresh();
}

// Counts whole elapsed days, rounded down: 29 days and 23 hours are 29, so the reminder starts at
// a full 30. A snooze hides it while fewer than 7 whole days have passed. With no recorded backup
// there is no reminder, as the status line already says so.
bool BackupSection::reminderDue() const
{
    if (!m_lastBackupAt)
        return false;
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    if (m_dismissedAt && (now - m_dismissedAt->millisecondsSinceEpoch()) / kDayMs < 7)
        return false;
    return (now - m_lastBackupAt->millisecondsSinceEpoch()) / kDayMs >= 30;
}

// Without a store the snooze is held in m_dismissedAt alone and lasts only as long as this card.
void BackupSection::snoozeReminder()
{
    const DateTime now = DateTime::now();
    if (m_store)
        m_store->setReminderDismissedAt(now);
    m_dismissedAt = now;
    refresh();
}

// Converts to local time for display. Month, day, hour and minute are padded to two digits, as in
// "2024-03-05 07:09".
QString BackupSection::formatLastBackup(const DateTime &at)
{
    const QDateTime local = at.toQDateTime().toLocalTime();
    return QString::number(local.date().year()) + local.toString(QStringLiteral("-MM-dd HH:mm"));
}

QString BackupSection::statusText() const
{
    return m_status->plainText();
}

void BackupSection::setOp(std::optional<BackupOp> op)
{
    m_op = op;
    refresh();
}

// Either operation disables both buttons, but only the running one shows the loading state. An
// empty m_op equals neither value, so both loading states are then off.
void BackupSection::refresh()
{
    m_reminder->setVisible(reminderDue());
    m_status->setPlainText(m_lastBackupAt ? QStringLiteral("上次备份：") + formatLastBackup(*m_lastBackupAt)
                                          : QStringLiteral("尚未备份过"));
    m_restore->setEnabled(!m_op);
    m_backup->setEnabled(!m_op);
    m_restore->setLoading(m_op == BackupOp::restore);
    m_backup->setLoading(m_op == BackupOp::backup);
}

QCoro::Task<> BackupSection::backupNow()
{
    // Refuses a second start while an export or a restore is marked as running.
    if (m_op)
        co_return;
    QPointer<BackupSection> self(this);
    const QString folder = dataFolder();
    // Captures the folder by value, since the count may go on after the dialog is answered or the
    // card is gone. Walking the folder runs on a pool thread to keep the interface responsive.
    BackupPasswordDialog::SizeLoader loader = [folder]() -> QCoro::Task<qint64> {
        auto counting = QtConcurrent::run([folder] { return LocalBackup::screenshotOriginalsSize(folder); });
        const qint64 size = co_await counting;
        co_return size;
    };
    const std::optional<BackupPasswordResult> answer = co_await BackupPasswordDialog::ask(this, false, loader);
    // Covers a card destroyed while the dialog was open as well as a cancelled dialog; `self` is
    // tested first because the steps below use members.
    if (!self || !answer || answer->password.isEmpty())
        co_return;
    const QDateTime now = DateTime::now().toQDateTime();
    const QString suggested = QStringLiteral("corvana-backup-") + now.toString(QStringLiteral("yyyyMMdd-HHmm"))
        + QStringLiteral(".corvana_backup");
    // Set before the file picker opens, so the buttons are locked from here on; each way out below
    // that still has a card must clear it again.
    setOp(BackupOp::backup);
    QString path;
    try {
        path = pickBackupSaveLocation(this, suggested);
        if (path.isEmpty()) {
            setOp(std::nullopt);
            co_return;
        }
        // Adds the extension when the chosen name lacks it: "my.txt" becomes
        // "my.txt.corvana_backup". The comparison is case-sensitive.
        if (!path.endsWith(QLatin1String(".corvana_backup")))
            path += QStringLiteral(".corvana_backup");
        const qint64 size =
            co_await LocalBackup::exportBackup(answer->password, answer->includeScreenshots, folder, path);
        const DateTime finished = DateTime::now();
        // The file exists whether or not the card is still open; the reminder reads this time.
        recordBackupTime(finished);
        if (!self)
            co_return;
        m_lastBackupAt = finished;
        setOp(std::nullopt);
        Logger::info(QStringLiteral("备份已导出 ") + formatBackupSize(size) + QStringLiteral(": ") + path,
                     kBackupCardTag);
        NoticeBannerOptions banner;
        banner.duration = std::chrono::milliseconds(6000);
        banner.message = QStringLiteral("已导出 ") + formatBackupSize(size);
        banner.actionLabel = QStringLiteral("在文件管理器中显示");
        // The banner can be clicked after this coroutine has ended, so the action carries its own
        // copy of the path and checks that the card still exists.
        banner.onAction = [self, path] {
            if (self) {
                auto revealing = self->revealExported(path);
                Q_UNUSED(revealing);
            }
        };
        auto showing = showNoticeBanner(this, OverlayFeedbackSeverity::success, QStringLiteral("备份完成"), banner);
        Q_UNUSED(showing);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Logged before the card is checked, so a failed export leaves a trace even if the user
        // has closed the settings.
        Logger::error(QStringLiteral("备份导出失败"), kBackupCardTag, describeException(failure));
        if (!self)
            co_return;
        setOp(std::nullopt);
        const std::optional<QString> refusal = backupErrorMessage(failure);
        ErrorToastOptions toast;
        toast.title = QStringLiteral("备份");
        showErrorToast(this,
                       QStringLiteral("备份失败：")
                           + refusal.value_or(QStringLiteral("导出时出错，请重试（详情见应用日志）")),
                       toast);
    }
}

// The awaited call reports failure as a returned text, and no value means success. The detail goes
// to the log and the user sees a short toast.
QCoro::Task<> BackupSection::revealExported(QString path)
{
    QPointer<BackupSection> self(this);
    const std::optional<QString> error = co_await revealInFileManager(path);
    if (!error)
        co_return;
    Logger::error(QStringLiteral("文件管理器定位备份文件失败"), kBackupCardTag, *error);
    if (!self)
        co_return;
    ErrorToastOptions toast;
    toast.title = QStringLiteral("备份");
    showErrorToast(this, QStringLiteral("打开位置失败"), toast);
}

QCoro::Task<> BackupSection::restoreFromBackup()
{
    if (m_op)
        co_return;
    QPointer<BackupSection> self(this);
    const std::optional<QString> file = pickBackupFile(this);
    // Checked before asking for a password, so a path that does not exist ends the flow without a
    // dialog.
    if (!file || !QFileInfo::exists(*file))
        co_return;
    const std::optional<BackupPasswordResult> answer = co_await BackupPasswordDialog::ask(this, true);
    if (!self || !answer || answer->password.isEmpty())
        co_return;

    setOp(BackupOp::restore);
    // The restorer and the prepared backup live in the coroutine frame, not in the card, so they
    // stay valid across the waits below even if the card is destroyed.
    BackupRestorer restorer = BackupRestorer::forDataFolder(dataFolder());
    std::optional<PreparedRestore> prepared;
    QString refusal;
    try {
        PreparedRestore checked = co_await restorer.prepare(*file, answer->password);
        prepared = std::move(checked);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (const auto message = backupErrorMessage(failure)) {
            refusal = *message;
            Logger::warning(QStringLiteral("备份恢复被拒: ") + *message, kBackupCardTag);
        } else {
            refusal = QStringLiteral("无法读取该备份，当前数据未受影响（详情见应用日志）");
            Logger::error(QStringLiteral("备份恢复：解密校验失败"), kBackupCardTag, describeException(failure));
        }
    }
    // Returning here also destroys `prepared`, and with its last copy goes the work folder holding
    // the deciphered archive. The same happens when the user declines the confirmation below.
    if (!self)
        co_return;
    // The check is over, so the buttons are released while the user decides; the lock is taken
    // again once the restore is confirmed.
    setOp(std::nullopt);
    if (!prepared) {
        ErrorToastOptions toast;
        toast.title = QStringLiteral("恢复失败");
        showErrorToast(this, refusal, toast);
        co_return;
    }
    const bool confirmed = co_await confirmRestoreDialog(this, prepared->hasScreenshots());
    if (!confirmed || !self)
        co_return;

    setOp(BackupOp::restore);
    // The handlers below only record what to show, because co_await is not allowed inside a catch
    // block. A set exitWith means the application must end after a dialog; otherwise toastMessage
    // is shown and it keeps running.
    std::optional<std::pair<QString, QString>> exitWith;
    QString toastMessage;
    try {
        const bool relaunched = co_await LocalBackup::runRestore(restorer, *prepared);
        // Leaves m_op set on purpose of the flow: after a successful relaunch the buttons stay
        // locked and nothing more is shown.
        if (relaunched)
            co_return;
        exitWith = std::pair(QStringLiteral("恢复完成"), QStringLiteral("数据已恢复，但自动重启失败。请重新打开应用。"));
    } catch (const BackupRollbackError &e) {
        // This handler has to stand before the catch-all, which would show a toast and let the
        // application go on although the old data could not be put back.
        Logger::error(QStringLiteral("备份恢复失败且现场未能放回"), kBackupCardTag, e.message());
        exitWith = std::pair(QStringLiteral("恢复失败，需要手动处理"), e.message());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A refusal (a damaged database in the backup) moved nothing and says so itself.
        if (const std::optional<QString> refusal = backupErrorMessage(failure)) {
            Logger::warning(QStringLiteral("备份恢复被拒: ") + *refusal, kBackupCardTag);
            toastMessage = *refusal;
        } else {
            Logger::error(QStringLiteral("备份恢复失败"), kBackupCardTag, describeException(failure));
            toastMessage = QStringLiteral("恢复时出错，原数据已放回，应用可以继续使用（详情见应用日志）");
        }
    }
    // The work folder (the deciphered archive) goes now, not with the card.
    prepared.reset();
    if (self)
        setOp(std::nullopt);
    if (exitWith) {
        // The outcome must be shown even if the card has gone, so the navigator serves as the
        // parent instead. With neither available, the dialog is skipped and the application still
        // ends.
        QWidget *context = self ? static_cast<QWidget *>(self.data()) : AppRouter::navigator();
        if (context) {
            const std::pair<QString, QString> exitText = *exitWith;
            co_await showExitDialog(context, exitText.first, exitText.second);
        }
        endApplication(0);
        co_return;
    }
    // Reached only after a failure that allows the application to continue; without a card there
    // is nowhere to show the toast, and the log entry remains.
    if (self) {
        ErrorToastOptions toast;
        toast.title = QStringLiteral("恢复失败");
        showErrorToast(this, toastMessage, toast);
    }
}

} // namespace corvana

#include "moc_backup_section.cpp"
