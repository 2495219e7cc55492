/*
 * Gets a rendition from the repository to the user, either as a file at a place they pick or by
 * opening it in a desktop application. saveArtifactRendition() claims a busy key, binds the
 * download and the fallback to one artifact, and hands both to saveArtifactToDisk(), which runs
 * the panel, then the download, then the write. openArtifactFile() serves direct opens and is also
 * that fallback when the panel itself fails. Failures end as toasts and log lines, not as
 * exceptions for the caller. Widgets are held through QPointer because they may close while a
 * download is awaited.
 */
#include "app/agent/assets/artifact_files.h"

#include "app/agent/assets/artifact.h"
#include "app/agent/assets/artifact_repository.h"
#include "app/agent/assets/asset_views.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/private_files.h"
#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/ui_kit/file_picker.h"
#include "app/ui_kit/toast.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace corvana {

namespace {

// Both the start folder and the remembered folder are looked up under this key, so the two uses
// must agree for the panel to reopen where the last save went.
const QString savePurpose = QStringLiteral("artifact_save");

} // namespace

// Replacement is one for one: "Q1/Q2: plan" becomes "Q1_Q2_ plan". A title made of such characters
// alone, such as "//", becomes "__" and does not take the fallback name.
QString sanitizeArtifactTitle(const QString &title)
{
    QString out = title;
    for (const QChar c : {u'/', u'\\', u':', u'*', u'"', u'<', u'>', u'|'})
        out.replace(c, QLatin1Char('_'));
    return out.isEmpty() ? QStringLiteral("corvana") : out;
}

// The extension comes from artifactFileExtension(), so callers pass the format name and not a
// suffix. With an empty title the name still has a stem, "corvana", before the dot.
QString artifactFileName(const QString &title, const QString &format)
{
    return sanitizeArtifactTitle(title) + QLatin1Char('.') + artifactFileExtension(format);
}

ArtifactSavePanelAnswer showArtifactSavePanel(QWidget *context, const QString &suggestedName)
{
    QFileDialog dialog(context ? context->window() : nullptr, QString(), filePickerStartFolder(savePurpose));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt draws its own dialog until fileChooserPortalAnswered() reports true.
    dialog.setOption(QFileDialog::DontUseNativeDialog, !fileChooserPortalAnswered());
    dialog.selectFile(suggestedName);
    // An empty selection counts as a cancel too, which also keeps constFirst() below from reading
    // an empty list. The default answer has no path and failed = false, the pair
    // saveArtifactToDisk() reads as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    // Reached after an accepted choice, so a cancelled panel leaves the remembered folder as it
    // was.
    rememberFilePickerFolder(savePurpose, path);
    return {path, false};
}

// The strings and actions are taken by value because they must live in the coroutine frame across
// the awaits. The panel runs before the first suspension, while screenWidget is still the
// caller's; from then on the QPointer stands in for it.
QCoro::Task<ArtifactSaveOutcome> saveArtifactToDisk(QWidget *screenWidget, ArtifactDownloadAction download,
                                                    ArtifactOpenAction openFallback, QString format, QString logTag,
                                                    QString title, ArtifactSavePanel panel)
{
    QPointer<QWidget> screen(screenWidget);
    const QString extension = artifactFileExtension(format);
    const QString suggested = artifactFileName(title, format);

    ArtifactSavePanelAnswer answer;
    try {
        // An empty panel function selects the system panel.
        answer = panel ? panel(screenWidget, suggested) : showArtifactSavePanel(screenWidget, suggested);
    } catch (...) {
        Logger::error(QStringLiteral("选择保存位置失败"), logTag, describeException(std::current_exception()));
        // A panel that throws is turned into a failure without a path, which leads to the fallback
        // open below.
        answer = {std::nullopt, true};
    }
    // A failure that still brought a path is logged, and the save goes on with that path.
    if (answer.failed && answer.path)
        Logger::error(QStringLiteral("选择保存位置失败"), logTag);
    // Without a usable path, `failed` decides: false is a plain cancel and ends silently, true
    // means the user could not choose, so the file is opened for them instead.
    if (!answer.path || answer.path->isEmpty()) {
        if (!answer.failed)
            co_return ArtifactSaveOutcome::cancelled;
        const bool opened = co_await openFallback();
        if (opened) {
            assetToast(screen, QStringLiteral("未能选择保存位置，已用系统应用打开（未保存副本）"), CorvanaToastType::warning);
            co_return ArtifactSaveOutcome::openedWithoutSave;
        }
        assetToast(screen, QStringLiteral("未能选择保存位置，文件打开失败"), CorvanaToastType::warning);
        co_return ArtifactSaveOutcome::fallbackOpenFailed;
    }

    assetToast(screen, QStringLiteral("正在准备文件…"), CorvanaToastType::info);
    // Filled by the refusal handler and read after the try block, so a refusal shows its own
    // message and other failures share the generic one.
    std::optional<QString> rejection;
    try {
        const std::optional<QString> temporary = co_await download();
        if (!temporary) {
            assetToast(screen, QStringLiteral("下载失败，请稍后重试"), CorvanaToastType::error);
            co_return ArtifactSaveOutcome::downloadFailed;
        }
        QString path = *answer.path;
        // The user may have edited the name. For "pdf", "Report" becomes "Report.pdf" and
        // "Report.v2" becomes "Report.v2.pdf", while "Report.PDF" stays because the comparison
        // lowers the path first.
        if (!path.toLower().endsWith(QLatin1Char('.') + extension))
            path += QLatin1Char('.') + extension;
        QString error;
        // Throwing sends a failed write to the general handler below, which logs path and reason;
        // the outcome is then copyFailed.
        if (!replaceFromPrivateTemp(*temporary, path, &error))
            throw std::runtime_error("cannot write " + path.toStdString() + ": " + error.toStdString());
        const QFileInfo info(path);
        assetToast(screen,
              QStringLiteral("已保存「") + info.fileName() + QStringLiteral("」到「") + info.dir().dirName()
                  + QStringLiteral("」"),
              CorvanaToastType::success);
        co_return ArtifactSaveOutcome::saved;
    } catch (const ArtifactDownloadRejected &refused) {
        rejection = refused.message();
    } catch (...) {
        Logger::error(QStringLiteral("保存交付物失败"), logTag, describeException(std::current_exception()));
    }
    if (rejection) {
        assetToast(screen, *rejection, CorvanaToastType::error);
        co_return ArtifactSaveOutcome::rejected;
    }
    assetToast(screen, QStringLiteral("保存失败，请稍后重试"), CorvanaToastType::error);
    co_return ArtifactSaveOutcome::copyFailed;
}

// The initialiser is positional: infoToastFirst, componentsNotReady, logText, logTag. Built on the
// first call and shared afterwards.
const ArtifactOpenMember &sessionFilesOpenMember()
{
    static const ArtifactOpenMember member{true, false, QStringLiteral("打开会话文件失败"),
                                           QStringLiteral("SessionFilesPanel")};
    return member;
}

const ArtifactOpenMember &artifactListOpenMember()
{
    static const ArtifactOpenMember member{false, false, QStringLiteral("打开资产失败"),
                                           QStringLiteral("ArtifactListTab")};
    return member;
}

const ArtifactOpenMember &artifactCardOpenMember()
{
    // Of the three members this one routes refusals through componentsNotReadyText(), and it logs
    // with an empty tag.
    static const ArtifactOpenMember member{false, true, QStringLiteral("打开交付物失败"), QString()};
    return member;
}

// Matches substrings, case-sensitively: a refusal containing "uv sync" is replaced by the general
// text, while one without either word comes back unchanged.
QString componentsNotReadyText(const QString &message)
{
    if (message.contains(u"uv sync") || message.contains(u"playwright"))
        return QStringLiteral("该功能所需的组件未就绪，暂不可用");
    return message;
}

// Opens the downloaded file where the repository put it, with no copy made for the user. The
// result is true just when the desktop accepted the file, which saveArtifactToDisk() relies on to
// tell its two fallback outcomes apart.
QCoro::Task<bool> openArtifactFile(QWidget *screenWidget, QString id, QString format, ArtifactOpenMember member)
{
    QPointer<QWidget> screen(screenWidget);
    if (member.infoToastFirst)
        assetToast(screen, QStringLiteral("正在准备文件…"), CorvanaToastType::info);
    std::optional<QString> rejection;
    try {
        const std::optional<QString> path = co_await ArtifactRepository::download(id, format);
        if (!path) {
            assetToast(screen, QStringLiteral("下载失败，请稍后重试"), CorvanaToastType::error);
            co_return false;
        }
        const bool opened = openExistingLocalFile(*path);
        if (!opened)
            assetToast(screen, QStringLiteral("无法打开文件"), CorvanaToastType::error);
        co_return opened;
    } catch (const ArtifactDownloadRejected &refused) {
        rejection = member.componentsNotReady ? componentsNotReadyText(refused.message()) : refused.message();
    } catch (...) {
        Logger::error(member.logText, member.logTag, describeException(std::current_exception()));
    }
    // Reached after one of the handlers above; the try block itself returns on its other paths.
    assetToast(screen, rejection ? *rejection : QStringLiteral("打开失败"), CorvanaToastType::error);
    co_return false;
}

QCoro::Task<> saveArtifactRendition(QWidget *screen, QSet<QString> &busy, QString busyKey, QString id, QString format,
                                    QString title, QString logTag, ArtifactOpenMember member, ArtifactSavePanel panel)
{
    if (busy.contains(busyKey))
        co_return;
    // Claimed before the panel opens, because a dialog runs its own event loop in which the same
    // action could be triggered again. Nothing suspends between the check and this insert.
    busy.insert(busyKey);
    QPointer<QWidget> guard(screen);
    ArtifactDownloadAction download = [id, format] { return ArtifactRepository::download(id, format); };
    // This lambda is a coroutine and reads its captures through the closure, so the closure must
    // outlive the await. It does: saveArtifactToDisk() keeps it in its own frame while it waits.
    ArtifactOpenAction fallback = [guard, id, format, member]() -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        const bool opened = co_await openArtifactFile(guard, id, format, member);
        co_return opened;
    };
    try {
        auto saving = saveArtifactToDisk(screen, download, std::move(fallback), format, logTag, title, std::move(panel));
        co_await saving;
    } catch (...) {
        Logger::error(QStringLiteral("保存交付物失败"), logTag, describeException(std::current_exception()));
    }
    // The set is the screen's: gone with it.
    if (guard)
        busy.remove(busyKey);
}

} // namespace corvana
