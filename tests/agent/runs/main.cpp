/*
 * Builds one test program out of five test classes; a new class needs both its header here and its
 * name in the macro.
 */
#include "tests/agent/runs/client_precheck_test.h"
#include "tests/agent/runs/goal_decomposer_test.h"
#include "tests/agent/runs/partial_answers_test.h"
#include "tests/agent/runs/run_layer_test.h"
#include "tests/agent/runs/sub_agents_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::GoalDecomposerTest, corvana::test::PartialAnswersTest,
                  corvana::test::ClientPrecheckTest, corvana::test::RunLayerTest, corvana::test::SubAgentsTest)
