/*
 * Names the three company test classes that this test program runs.
 */
#include "company_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::CompanyDialogTest, corvana::test::CompanyContactsTest,
                  corvana::test::CompanySaveTest)

#include "moc_company_test.cpp"
