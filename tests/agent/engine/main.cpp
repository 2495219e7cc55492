#include "engine_tests.h"
#include "tool_executor_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(DatePhrasesTest, WorkingMemoryTest, IntentTest, DecompositionTest, KeywordFastPathTest,
                  corvana::test::ToolExecutorTest, corvana::test::ReadToolsTest)
