/*
 * Connects the model area to the rest of the program by installing the device model reader for the
 * LLM route and registering the settings page route.
 */
#include "app/agent/models/models_module.h"

#include "app/agent/llm/clients/selected_local_model.h"
#include "app/agent/models/local_model_store.h"
#include "app/agent/models/model_settings_page.h"
#include "app/shell_api/navigator.h"
#include "app/shell_api/shell_registry.h"
#include "app/ui_kit/page_frame.h"

namespace corvana {

void registerAgentModelsInto(ShellRegistry &registry)
{
    // The LLM route sits below this area; its direct model comes from the store here.
    installSelectedLocalModelReader(&local_models::selectedLocalModel);
    registry.addRoute({QStringLiteral("/model-settings"), RouteGroup::page,
                       [](const PageRequest &, QString *) -> QWidget * {
                           // The factory makes a fresh page and frame per call. The close callback
                           // asks for the navigator when it runs, since there may be none by then.
                           return new PageFrame(QStringLiteral("模型设置"), new ModelSettingsPage, true, [] {
                               if (Navigator *navigator = AppRouter::navigator())
                                   navigator->pop();
                           });
                       },
                       false});
}

} // namespace corvana
