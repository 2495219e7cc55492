#include "app/crm/clients/forms/client_info_editor_dialog.h"

namespace corvana {

QCoro::Task<std::optional<Client>> ClientInfoEditorDialog::show(QWidget *, ClientInfoEditorInputs, const AppPalette &)
{
    co_return std::nullopt;
}

} // namespace corvana
