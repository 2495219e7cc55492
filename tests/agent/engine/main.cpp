#include "tool_executor_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ToolExecutorTest, corvana::test::ReadToolsTest)
