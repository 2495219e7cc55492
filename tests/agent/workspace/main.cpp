#include "agent_stream_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(AgentStreamTest)
