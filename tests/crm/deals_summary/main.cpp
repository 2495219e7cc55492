#include "summary_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::AiFieldReadersTest, corvana::test::SalesSummaryRecordTest,
                  corvana::test::SalesSummaryFlowTest, corvana::test::SalesSummaryWidgetsTest)

#include "moc_summary_test.cpp"
