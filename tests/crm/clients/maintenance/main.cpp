/*
 * Passes the six maintenance test classes to the shared test main and includes their moc output.
 */
#include "maintenance_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ClientDeleteTest, corvana::test::RecycleBinTest,
                  corvana::test::ClientMergeTest, corvana::test::ClientExportTest,
                  corvana::test::CustomFieldDialogsTest, corvana::test::ColumnSettingsTest)

#include "moc_maintenance_test.cpp"
