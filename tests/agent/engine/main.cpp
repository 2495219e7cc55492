/*
 * Builds one executable out of the agent engine's test classes: the macro is handed each class by
 * name, so a class has to be declared by one of the headers above before it can be listed. The moc
 * source for engine_tests.h is included at the end, which compiles that header's meta-objects
 * here.
 */
#include "engine_tests.h"
#include "tool_executor_test.h"
#include "tests/agent/engine/answer_guards_test.h"
#include "tests/agent/engine/critic_test.h"
#include "tests/agent/engine/fast_path_test.h"
#include "tests/agent/engine/react_loop_test.h"
#include "tests/agent/engine/router_test.h"
#include "tests/agent/engine/run_config_test.h"
#include "tests/agent/engine/run_records_test.h"
#include "tests/agent/engine/step_request_test.h"
#include "tests/agent/engine/system_prompt_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(DatePhrasesTest, WorkingMemoryTest, IntentTest, DecompositionTest, KeywordFastPathTest,
                  corvana::test::ToolExecutorTest, corvana::test::ReadToolsTest, corvana::test::AgentRouterTest,
                  corvana::test::FastPathTextTest, corvana::test::LocalRouteTest,
                  corvana::test::RunRecordsTest, corvana::test::RunConfigTest, corvana::test::StepRequestTest,
                  corvana::test::SystemPromptTest, corvana::test::AnswerGuardsTest, corvana::test::CriticTest,
                  corvana::test::ReactLoopTest)

#include "moc_engine_tests.cpp"
