/*
 * Passes this folder's test classes to one shared test main; a new class needs its header and name
 * here.
 */
#include "client_editor_test.h"
#include "client_picker_test.h"
#include "custom_fields_test.h"
#include "field_checks_test.h"
#include "industry_test.h"
#include "province_city_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(ClientFormValuesTest, ClientInfoEditorTest, ClientPickerTest, CustomFieldsTest, FieldChecksTest, IndustryTest, ProvinceCityTest)
