/*
 * Lists the client test classes for one test program and compiles their moc output here.
 */
#include "clients_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ClientRecordTest, corvana::test::ClientRestTest, corvana::test::ClientListTest,
                  corvana::test::ClientWriteTest, corvana::test::ClientCascadeTest)

#include "moc_clients_test.cpp"
