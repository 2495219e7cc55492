/*
 * Declares the extension tool tests. The fixture and the temporary folder are made anew by init
 * and released by cleanup, so nothing in them carries over between tests or rows.
 */
#pragma once

#include "tests/data/sync/sync_fixture.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

namespace corvana::test {

class ExtensionToolsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void skillTools_data();
    void skillTools();
    void skillTaskMustBeText();
    void webTools_data();
    void webTools();
    void mcpTools();
    void reportWithoutContent_data();
    void reportWithoutContent();
    void reportReadBack();

private:
    std::unique_ptr<SyncFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace corvana::test
