/*
 * Runs the installation area's test classes from one executable.
 */
#include "installation_tests.h"
#include "tests/support/test_main.h"

using namespace corvana::test;

CORVANA_TEST_MAIN(BackupFileTest, LocalBackupTest, BackupSectionTest, UpdateTest, DiagnosticsTest, FeedbackTest, LegalTest)
