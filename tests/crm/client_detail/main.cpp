/*
 * Builds one program that runs the three client detail test classes.
 */
#include "client_detail_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ClientProfileTest, corvana::test::ClientDetailPageTest,
                  corvana::test::ClientListActionsTest)

#include "moc_client_detail_test.cpp"
