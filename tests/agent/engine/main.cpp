#include "tests/agent/engine/box_test.h"
#include "tests/agent/engine/router_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(AgentRouterTest, LocalAgentBoxTest)
