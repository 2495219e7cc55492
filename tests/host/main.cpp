/*
 * Runs the host test classes from one main function and gives them two file helpers: one creates
 * numbered private files in a folder, the other keeps rendered images when asked to.
 */
#include "host_tests.h"

#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>

namespace corvana::host::test {

PrivateFileMaker folderFileMaker(const QString &folder)
{
    return [folder](const QString &stem, const QString &suffix, QString *error) -> std::unique_ptr<QFile> {
        auto file = std::make_unique<QFile>(folder + QLatin1Char('/') + stem + QStringLiteral("1") + suffix);
        // With stem "shot" and suffix ".png", an existing shot1.png moves the choice on to
        // shot2.png.
        for (int n = 2; file->exists(); ++n)
            file->setFileName(folder + QLatin1Char('/') + stem + QString::number(n) + suffix);
        // NewOnly makes the open fail, rather than overwrite, if the name is taken after the
        // exists check.
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (error)
                *error = file->errorString();
            return nullptr;
        }
        return file;
    };
}

void saveArtifact(const QImage &image, const QString &name)
{
    // An unset or empty variable means no artifacts are written.
    const QString folder = qEnvironmentVariable("CORVANA_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name);
}

} // namespace corvana::host::test

CORVANA_TEST_MAIN(ChannelHostTest, OverlayTest, ImageOpsTest, EditorTest, ToastTest, CaptureFlowTest, ToolbarTest,
                  SingleInstanceTest, AppSuggestionSourceTest, StitcherTest,
                  ScrollTrackerTest, LongCaptureTest, UpdateChannelHostTest, HostUpdaterTest)

#include "moc_host_tests.cpp"
