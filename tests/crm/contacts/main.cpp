/*
 * Lists six contact test classes for one test program and compiles the moc output of
 * contacts_test.h in here.
 */
#include "contact_widgets_test.h"
#include "contacts_test.h"

#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(corvana::test::ContactRecordTest, corvana::test::ContactNoteTest, corvana::test::ContactRestTest,
                  corvana::test::ContactLocalTest, corvana::test::ContactFormTest,
                  corvana::test::ContactSectionTest)

#include "moc_contacts_test.cpp"
