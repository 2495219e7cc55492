/*
 * Builds the test program's entry point from the contract test classes and includes their moc
 * output.
 */
#include "contracts_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ContractRecordTest, corvana::test::ContractRepoTest, corvana::test::ContractFormTest,
                  corvana::test::ContractListTest, corvana::test::ContractCreateTest, corvana::test::ContractPageTest)

#include "moc_contracts_test.cpp"
