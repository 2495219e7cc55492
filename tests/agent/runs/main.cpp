#include "tests/agent/runs/goal_decomposer_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::GoalDecomposerTest)
