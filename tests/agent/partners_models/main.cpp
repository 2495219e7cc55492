#include "tests/agent/partners_models/model_pages_test.h"
#include "tests/agent/partners_models/model_settings_test.h"
#include "tests/agent/partners_models/models_test.h"
#include "tests/agent/partners_models/partner_editor_test.h"
#include "tests/agent/partners_models/partners_test.h"
#include "tests/agent/partners_models/widgets_test.h"
#include "tests/support/test_main.h"

CORVANA_TEST_MAIN(PartnersTest, PartnerEditorTest, ModelsTest, ModelSettingsTest, ModelPagesTest, PartnerModelWidgetsTest)
