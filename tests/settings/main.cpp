/*
 * Builds the test program's entry point from four Qt Test classes.
 */
#include "local_data_test.h"
#include "settings_test.h"
#include "tests/support/test_main.h"

using namespace corvana::test;

CORVANA_TEST_MAIN(SchedulerTest, SettingsPageTest, AboutCardTest, LocalDataTest)
