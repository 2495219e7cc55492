/*
 * Names the three test classes that this one test program runs.
 */
#include "tests/agent/llm/clients/llm_call_test.h"
#include "tests/agent/llm/clients/llm_conversion_test.h"
#include "tests/agent/llm/clients/llm_route_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(LlmConversionTest, LlmCallTest, LlmRouteTest)
