/*
 * Runs five test classes from one program, so state in process-wide instances passes from class to
 * class unless an init or cleanup resets it.
 */
#include "tests/agent/writes/extension_tools_test.h"
#include "tests/agent/writes/memory_schedule_tools_test.h"
#include "tests/agent/writes/write_proposals_test.h"
#include "tests/agent/writes/writes_tests.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ExtensionToolsTest, corvana::test::MemoryScheduleToolsTest, corvana::test::WriteToolsTest,
                  corvana::test::UndoTest, corvana::test::WriteProposalsTest)

#include "moc_writes_tests.cpp"
