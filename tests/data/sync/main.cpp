/*
 * Names the sync test classes that this one test program runs, through a macro.
 */
#include "outbox_test.h"
#include "push_pull_test.h"
#include "sync_run_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::OutboxTest, corvana::test::PushPullTest, corvana::test::SyncRunTest,
                  corvana::test::SyncScreensTest)
