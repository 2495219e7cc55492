/*
 * Passes the shell's test classes to the shared entry macro and pulls in their generated moc code.
 */
#include "shell_tests.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(MethodChannelTest, HostChannelsTest, SettingsServiceTest, DataFolderMovesTest, RoutesTest,
                  MainWindowTest, NotificationRoutingTest, AccountWiringTest, SingleInstanceTest, WindowFrameTest,
                  ChromeKeyboardTest)

#include "moc_shell_tests.cpp"
