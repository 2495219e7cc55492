#include "tests/agent/config/model_pages_test.h"
#include "tests/agent/config/model_settings_test.h"
#include "tests/agent/config/models_test.h"
#include "tests/agent/config/partner_editor_test.h"
#include "tests/agent/config/partners_test.h"
#include "tests/agent/config/widgets_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(PartnersTest, PartnerEditorTest, ModelsTest, ModelSettingsTest, ModelPagesTest, ConfigWidgetsTest)
