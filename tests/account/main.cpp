/*
 * Passes the account test classes to one shared main macro; the using line lets the namespaced
 * PasswordResetTest be named there unqualified.
 */
#include "account_menu_test.h"
#include "data_mode_test.h"
#include "password_test.h"
#include "secret_storage_test.h"
#include "session_test.h"
#include "sign_in_test.h"
#include "spaces_test.h"
#include "tests/support/test_main.h"

using corvana::test::PasswordResetTest;

CORVANA_TEST_MAIN(SecretStorageTest, SessionTest, DataModeFlagsTest, SignInTest, SpacesTest, AccountMenuTest,
                  EnterpriseConsoleTest, PasswordResetTest)
