/*
 * Gathers the insights test classes into one executable through CORVANA_TEST_MAIN. A new class
 * needs its header included here and its name in the macro's list, or its slots are not run.
 */
#include "calendar_page_test.h"
#include "calendar_test.h"
#include "funnel_test.h"
#include "goals_test.h"
#include "notification_rules_test.h"
#include "notification_service_test.h"
#include "notification_widgets_test.h"
#include "schedule_event_test.h"
#include "work_log_fixture.h"
#include "work_log_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(NotificationServiceTest, NotificationRulesTest, ScheduleEventTest, NotificationWidgetsTest, GoalsTest, FunnelTest,
                  corvana::test::TimelineGroupsTest, corvana::test::ReportCacheTest,
                  corvana::test::ReportGenerationTest, corvana::test::WorkLogPageTest, CalendarTest, CalendarPageTest)

#include "moc_work_log_fixture.cpp"
#include "moc_work_log_test.cpp"
