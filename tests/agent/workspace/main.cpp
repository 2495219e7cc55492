#include "tests/support/test_main.h"

CORVANA_TEST_MAIN()
