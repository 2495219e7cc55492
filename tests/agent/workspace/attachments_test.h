#pragma once

#include <QObject>

namespace corvana::test {

// Which picked files become attachments, and how they enter a turn.
class AttachmentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pickJudgesEachFile_data();
    void pickJudgesEachFile();
    void pickCountsImagesAndBudget();
    void chooserFilterAndIds();
    void contentCheck();
    void formatByteSize_data();
    void formatByteSize();
    void promptParts();
    void promptCutsAndDecodes();
    void imagesAsDataUrls();
};

} // namespace corvana::test
