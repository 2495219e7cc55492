#pragma once

#include "app/core/date_time.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;

namespace corvana {

class CorvanaButton;
class FormTextField;
class LabeledCheckbox;
class PreferencesStore;
class StyledLabel;
class TextButton;
class TintedNote;

namespace backup {
// Sizes in the password dialog's notice: GB with one decimal, else whole MB, KB or B.
[[nodiscard]] QString formatByteSize(qint64 bytes);
} // namespace backup

// The exported size: MB with one decimal from 1 MiB up, else KB with one decimal.
[[nodiscard]] QString formatBackupSize(qint64 bytes);

// What the backup card runs. (A leading underscore and capital is reserved in
// C++; the text form keeps the "_BackupOp." prefix.)
enum class BackupOp { backup, restore };
[[nodiscard]] QString backupOpText(BackupOp op);

// The two stored times, milliseconds since the epoch, read back as local times.
class BackupStatusStore
{
public:
    static inline const QString lastBackupKey = QStringLiteral("last_local_backup_at");
    static inline const QString dismissedKey = QStringLiteral("backup_reminder_dismissed_at");

    explicit BackupStatusStore(PreferencesStore &store) : m_store(&store) {}
    [[nodiscard]] std::optional<DateTime> lastBackupAt() const;
    [[nodiscard]] std::optional<DateTime> reminderDismissedAt() const;
    void setLastBackupAt(const DateTime &at);
    void setReminderDismissedAt(const DateTime &at);

private:
    PreferencesStore *m_store;
};

struct BackupPasswordResult
{
    QString password;
    bool includeScreenshots = false;
};

// The password dialog's body: export mode (new password twice, the
// screenshots choice) or restore mode (one field).
class BackupPasswordDialog : public QWidget
{
    Q_OBJECT
public:
    using SizeLoader = std::function<QCoro::Task<qint64>()>;
    static constexpr int width = 420;

    BackupPasswordDialog(bool forRestore, std::function<void(const BackupPasswordResult *)> close,
                         QWidget *parent = nullptr);

    // None when cancelled or closed any other way.
    static QCoro::Task<std::optional<BackupPasswordResult>> ask(QWidget *context, bool forRestore,
                                                                 SizeLoader sizeLoader = {});

    [[nodiscard]] static QString screenshotNotice(bool includeScreenshots, std::optional<qint64> size);

    void submit();
    void setScreenshotSize(qint64 size);
    [[nodiscard]] QList<QWidget *> actions() const { return m_actions; }
    [[nodiscard]] bool isForRestore() const { return m_forRestore; }
    [[nodiscard]] FormTextField *passwordField() const { return m_password; }
    [[nodiscard]] FormTextField *confirmField() const { return m_confirm; }
    [[nodiscard]] LabeledCheckbox *screenshotsBox() const { return m_screenshots; }
    [[nodiscard]] TextButton *obscureToggle() const { return m_toggle; }
    // The error or mismatch line's text (empty while none shows).
    [[nodiscard]] QString errorLine() const;

private:
    void refresh();
    void loadScreenshotSize(SizeLoader loader);

    bool m_forRestore;
    std::function<void(const BackupPasswordResult *)> m_close;
    FormTextField *m_password = nullptr;
    FormTextField *m_confirm = nullptr;
    StyledLabel *m_error = nullptr;
    TextButton *m_toggle = nullptr;
    LabeledCheckbox *m_screenshots = nullptr;
    StyledLabel *m_notice = nullptr;
    QList<QWidget *> m_actions;
    QString m_errorText;
    bool m_obscured = true;
    bool m_includeScreenshots = false;
    std::optional<qint64> m_screenshotSize;
};

// "确认恢复备份？": true only for "恢复".
QCoro::Task<bool> confirmRestoreDialog(QWidget *context, bool hasScreenshots);
// A dialog only its button closes; the caller ends the application after it.
QCoro::Task<> showExitDialog(QWidget *context, QString title, QString message);

// The backup card's content on the data tab (below the card's title row).
class BackupSection : public QWidget
{
    Q_OBJECT
public:
    explicit BackupSection(QWidget *parent = nullptr);

    void loadStatus();
    [[nodiscard]] bool reminderDue() const;
    void snoozeReminder();
    [[nodiscard]] static QString formatLastBackup(const DateTime &at);
    QCoro::Task<> backupNow();
    QCoro::Task<> restoreFromBackup();
    QCoro::Task<> revealExported(QString path);

    [[nodiscard]] std::optional<BackupOp> runningOp() const { return m_op; }
    [[nodiscard]] std::optional<DateTime> lastBackupAt() const { return m_lastBackupAt; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] CorvanaButton *backupButton() const { return m_backup; }
    [[nodiscard]] CorvanaButton *restoreButton() const { return m_restore; }
    [[nodiscard]] QWidget *reminder() const { return m_reminder; }

    // Tests: the data folder the card backs up and restores (empty: the user's).
    static void setDataFolderOverride(const QString &folder);

private:
    void setOp(std::optional<BackupOp> op);
    void refresh();
    [[nodiscard]] static QString dataFolder();

    std::optional<DateTime> m_lastBackupAt;
    std::optional<DateTime> m_dismissedAt;
    std::optional<BackupOp> m_op;
    std::optional<BackupStatusStore> m_store;
    QWidget *m_reminder = nullptr;
    StyledLabel *m_status = nullptr;
    CorvanaButton *m_restore = nullptr;
    CorvanaButton *m_backup = nullptr;
};

} // namespace corvana
