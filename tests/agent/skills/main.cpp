#include "skills_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::SkillStoreTest, corvana::test::SkillInstallTest, corvana::test::SkillScreensTest,
                   corvana::test::SkillPageTest)

#include "moc_skills_test.cpp"
