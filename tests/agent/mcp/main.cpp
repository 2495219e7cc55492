/*
 * Hands the eight MCP test classes to CORVANA_TEST_MAIN and compiles the meta-object code of their
 * common header.
 */
#include "tests/agent/mcp/mcp_tests.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::McpStoreTest, corvana::test::McpClientTest, corvana::test::McpLaunchTest,
                  corvana::test::McpToolsTest, corvana::test::McpMarketTest, corvana::test::McpPageTest,
                  corvana::test::McpConfigTest, corvana::test::McpActionsTest)

#include "moc_mcp_tests.cpp"
