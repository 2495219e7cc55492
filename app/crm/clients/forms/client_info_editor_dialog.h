#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/list/client_columns.h"
#include "app/crm/clients/record/client.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvana {

struct AppPalette;

struct ClientInfoEditorInputs
{
    Client client;
    ClientColumns columns; // editableClientColumns(definitions)
    QList<CustomFieldDef> definitions;
    // (context, current industry) → chosen text, "" to clear, none when cancelled
    std::function<QCoro::Task<std::optional<QString>>(QWidget *, std::optional<QString>)> chooseIndustry;
};

class ClientInfoEditorDialog : public QWidget
{
    Q_OBJECT
public:
    // Opens "编辑客户信息" over the context's window; the saved client, or none.
    static QCoro::Task<std::optional<Client>> show(QWidget *context, ClientInfoEditorInputs inputs,
                                                   const AppPalette &palette);
};

} // namespace corvana
