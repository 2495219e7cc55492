/*
 * Hands four test classes to CORVANA_TEST_MAIN, then compiles the moc output of
 * agent_assets_test.h into this unit.
 */
#include "tests/agent/assets/agent_assets_test.h"
#include "tests/agent/assets/asset_library_test.h"
#include "tests/agent/assets/asset_screens_test.h"
#include "tests/support/test_main.h"

using namespace corvana::test;

CORVANA_TEST_MAIN(ArtifactDataTest, MemoryProfileTest, AssetScreensTest, AssetLibraryTest)

#include "moc_agent_assets_test.cpp"
