/*
 * Builds one test program from the listed test classes; the moc output included at the end
 * supplies the meta-objects through which Qt Test finds and runs their slots.
 */
#include "intake_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::PendingItemTest, corvana::test::PendingRepoTest, corvana::test::PendingClusterTest,
                  corvana::test::OcrParserTest, corvana::test::ScreenshotStoreTest, corvana::test::ScreenshotServiceTest,
                  corvana::test::ChannelHandlerTest, corvana::test::CaptureSuggestionsTest,
                  corvana::test::ArchiveTest, corvana::test::PendingListStateTest, corvana::test::ArchiveDialogTest,
                  corvana::test::PendingListPageTest, corvana::test::RawMaterialsTest)

#include "moc_intake_test.cpp"
