#include "tests/agent/writes/writes_tests.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::WriteToolsTest, corvana::test::UndoTest)
