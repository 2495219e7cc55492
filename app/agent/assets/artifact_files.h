#pragma once

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvana {

enum class ArtifactSaveOutcome { saved, cancelled, openedWithoutSave, fallbackOpenFailed, downloadFailed, rejected, copyFailed };

// Slashes, backslashes, ':', '*', '"', '<', '>' and '|' become "_"; empty → "corvana".
[[nodiscard]] QString sanitizeArtifactTitle(const QString &title);
[[nodiscard]] QString artifactFileName(const QString &title, const QString &format);

// What the save panel answered: a path, nothing (cancelled), or a failure.
struct ArtifactSavePanelAnswer
{
    std::optional<QString> path;
    bool failed = false;
};
using ArtifactSavePanel = std::function<ArtifactSavePanelAnswer(QWidget *context, const QString &suggestedName)>;
// The system save panel, starting in the folder of the last save.
[[nodiscard]] ArtifactSavePanelAnswer showArtifactSavePanel(QWidget *context, const QString &suggestedName);

using ArtifactDownloadAction = std::function<QCoro::Task<std::optional<QString>>()>;
using ArtifactOpenAction = std::function<QCoro::Task<bool>()>;

// Asks where to save, downloads the rendition and copies it there (replacing
// a file in one step). Every outcome but a cancel has shown its toast, while
// `screen` is still shown; the save goes on when the screen closes.
QCoro::Task<ArtifactSaveOutcome> saveArtifactToDisk(QWidget *screen, ArtifactDownloadAction download,
                                                    ArtifactOpenAction openFallback, QString format, QString logTag,
                                                    QString title, ArtifactSavePanel panel = {});

// The callers of openArtifactFile differ in these points only.
struct ArtifactOpenMember
{
    bool infoToastFirst = false;
    bool componentsNotReady = false; // the refusal text goes through componentsNotReadyText
    QString logText;
    QString logTag;
};

// A list screen's save of artifact `id` as `format`: saveArtifactToDisk with
// the repository's download, opening the file as `member` says when it cannot
// be saved. A second save of the same `busyKey` is refused while one runs (the
// key stays in the screen's `busy` set until then); a failure escaping it is
// logged under `logTag`.
QCoro::Task<> saveArtifactRendition(QWidget *screen, QSet<QString> &busy, QString busyKey, QString id, QString format,
                                    QString title, QString logTag, ArtifactOpenMember member, ArtifactSavePanel panel);
[[nodiscard]] const ArtifactOpenMember &sessionFilesOpenMember();
[[nodiscard]] const ArtifactOpenMember &artifactListOpenMember();
[[nodiscard]] const ArtifactOpenMember &artifactCardOpenMember();

// "该功能所需的组件未就绪，暂不可用" when the refusal names a missing component.
[[nodiscard]] QString componentsNotReadyText(const QString &message);

// Downloads the rendition and opens it with the default application.
QCoro::Task<bool> openArtifactFile(QWidget *screen, QString id, QString format, ArtifactOpenMember member);

} // namespace corvana
