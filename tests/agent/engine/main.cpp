#include "engine_tests.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(DatePhrasesTest, WorkingMemoryTest, IntentTest, DecompositionTest, KeywordFastPathTest)
