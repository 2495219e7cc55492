/*
 * Builds one program that runs the test classes named in CORVANA_TEST_MAIN, so a new class has to
 * be listed there; the moc code is included at the end.
 */
#include "action_centre_test.h"
#include "deal_panel_test.h"
#include "deals_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::DealStageTest, corvana::test::ProjectRepoTest, corvana::test::SalesActionTest,
                  corvana::test::StageChangeTest, corvana::test::DealFormTest, corvana::test::DealFlowTest,
                  corvana::test::DealViewTest,
                  corvana::test::DealPanelTest, corvana::test::FollowupFlowTest, corvana::test::ActionCentreTest)

#include "moc_action_centre_test.cpp"
#include "moc_deals_test.cpp"
