/*
 * Registers ten test classes with one CORVANA_TEST_MAIN and includes the moc output for the shared
 * header, since Qt Test finds test slots through meta-objects.
 */
#include "clients_ui_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ClientColumnsTest, corvana::test::ClientFiltersTest, corvana::test::ClientTableTest,
                  corvana::test::ClientPopupTest, corvana::test::ClientListPageTest, corvana::test::ClientHubTest,
                  corvana::test::ImportRecordsTest, corvana::test::ImportRequestsTest, corvana::test::ImportWizardTest,
                  corvana::test::ImportHistoryTest)

#include "moc_clients_ui_test.cpp"
