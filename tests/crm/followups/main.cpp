/*
 * Hands the nine test classes to the macro that runs them. The headers come first because the moc
 * files included at the end need the class declarations.
 */
#include "followup_ui_test.h"
#include "followups_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::FollowupRecordTest, corvana::test::FollowupRepoTest,
                  corvana::test::AttachmentStoreTest, corvana::test::DefaultDealSyncTest,
                  corvana::test::AttachmentTransferTest,
                  corvana::test::FollowupEditorTest, corvana::test::FollowupTimelineTest,
                  corvana::test::FollowupPagingTest, corvana::test::TimelineDataTest)

#include "moc_followups_test.cpp"
#include "moc_followup_ui_test.cpp"
