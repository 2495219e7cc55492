/*
 * Gathers the test classes of the agent workspace from their headers and hands them all to one
 * CORVANA_TEST_MAIN call, which is the sole statement here. The macro comes from
 * tests/support/test_main.h, the last include.
 */
#include "tests/agent/workspace/agent_calls_test.h"
#include "tests/agent/workspace/agent_stream_test.h"
#include "tests/agent/workspace/attachments_test.h"
#include "tests/agent/workspace/chat_message_test.h"
#include "tests/agent/workspace/composer_test.h"
#include "tests/agent/workspace/confirm_flow_test.h"
#include "tests/agent/workspace/conversation_views_test.h"
#include "tests/agent/workspace/indicators_test.h"
#include "tests/agent/workspace/partner_sidebar_test.h"
#include "tests/agent/workspace/run_watchdog_test.h"
#include "tests/agent/workspace/skill_suggestion_card_test.h"
#include "tests/agent/workspace/workspace_page_test.h"
#include "tests/agent/workspace/stream_folding_test.h"
#include "tests/agent/workspace/stream_recovery_test.h"
#include "tests/agent/workspace/tool_call_group_view_test.h"
#include "tests/agent/workspace/tool_texts_test.h"
#include "tests/agent/workspace/workspace_history_test.h"
#include "tests/agent/workspace/workspace_layout_test.h"
#include "tests/agent/workspace/workspace_session_test.h"
#include "tests/agent/workspace/write_calls_test.h"
#include "tests/support/test_main.h"

// Names are resolved from the global scope, so a class in corvana::test carries its qualifier
// while IndicatorsTest, declared outside any namespace, goes in bare. Adding a class takes its
// header above and its name here. A header need not match a class name: WorkspaceBootstrapTest and
// StreamAnswersTest, for example, have no include named after them.
CORVANA_TEST_MAIN(corvana::test::ChatMessageTest, IndicatorsTest, ToolTextsTest, ToolCallGroupViewTest, corvana::test::StreamFoldingTest, corvana::test::StreamAnswersTest, AgentStreamTest, AgentCallsTest, StreamRecoveryTest, RunWatchdogTest, corvana::test::WorkspaceBootstrapTest, corvana::test::WorkspaceSwitchTest, corvana::test::WorkspaceSendTest,
                  corvana::test::WorkspacePageTest, corvana::test::WorkspaceLayoutTest, corvana::test::ConversationViewsTest,
                  corvana::test::AttachmentsTest, corvana::test::ComposerTest, corvana::test::WorkspaceHistoryTest,
                  corvana::test::WorkspaceCallbacksTest, corvana::test::WorkspacePartnersTest,
                  corvana::test::ConfirmFlowTest, corvana::test::WriteCallsTest,
                  PartnerSidebarTest, corvana::test::SkillSuggestionCardTest)
