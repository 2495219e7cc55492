/*
 * Hands the ten test classes of the quotes suite to the shared test main macro, then compiles in
 * the moc output for the header declaring them.
 */
#include "quotes_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::QuoteRecordsTest, corvana::test::DocxWriterTest, corvana::test::ReportMarkdownTest,
                  corvana::test::LocalQuotationRepoTest, corvana::test::ApiQuotationRepoTest,
                  corvana::test::ProductScreensTest, corvana::test::QuotationWizardTest,
                  corvana::test::QuotationListTest, corvana::test::QuotationDetailTest,
                  corvana::test::QuotationExportTest)

#include "moc_quotes_test.cpp"
