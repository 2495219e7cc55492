#include "tests/agent/writes/write_proposals_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::WriteProposalsTest)
