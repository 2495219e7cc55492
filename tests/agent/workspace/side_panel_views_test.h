/*
 * Declares tests for side panel views that follow the workspace model.
 */
#pragma once

#include <QObject>

namespace corvana::test {

class SidePanelViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sessionFilesFollowTheModel();
    void memoryView();
};

} // namespace corvana::test
