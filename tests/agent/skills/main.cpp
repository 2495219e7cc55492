/*
 * Hands six test classes to one test main and includes the moc output that the Q_OBJECT classes
 * need.
 */
#include "automations_test.h"
#include "skills_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::SkillStoreTest, corvana::test::SkillInstallTest, corvana::test::SkillScreensTest,
                   corvana::test::AutomationApiTest, corvana::test::AutomationScreensTest,
                   corvana::test::SkillPageTest)

#include "moc_automations_test.cpp"
#include "moc_skills_test.cpp"
