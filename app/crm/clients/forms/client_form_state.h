#pragma once

#include "app/crm/clients/custom_fields/custom_field_def.h"
#include "app/crm/clients/forms/client_form_values.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/record/client.h"
#include "app/ui_kit/form_text_field.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace corvana {

// What a client form edits (the company dialog, the info editor): the seven
// texts ("name", "phone", "website", "mainBusiness", "address", "tags",
// "notes"), grade, industry, size, province and city, and the custom-field
// texts and choices, with the blocks that edit them. A text input is the truth
// while it exists; a field without a block keeps its opening value.
class ClientFormState
{
public:
    // None: a new client (empty texts, no custom-field values).
    ClientFormState(const std::optional<Client> &client, QList<CustomFieldDef> definitions);
    ClientFormState(const ClientFormState &) = delete;
    ClientFormState &operator=(const ClientFormState &) = delete;

    [[nodiscard]] QString text(const QString &key) const;
    [[nodiscard]] QHash<QString, QString> customTexts() const;
    // A text input by key or custom-field id; null where no block shows it.
    [[nodiscard]] FormTextField *input(const QString &key) const;
    [[nodiscard]] const QList<CustomFieldDef> &definitions() const { return m_definitions; }
    [[nodiscard]] const CustomFieldDef *definition(const QString &id) const;
    // composeCityValue of province and city; none without a city.
    [[nodiscard]] std::optional<QString> cityValue() const;
    // The custom-field values that differ from `client`'s (every filled one for none).
    [[nodiscard]] CustomFieldChanges customFieldChanges(const std::optional<Client> &client) const;

    // The blocks; each keeps its control and this state in step.
    QWidget *textBlock(QWidget *parent, const QString &key, const QString &label, const QString &hint = {},
                       int lines = 1, FormTextField::Validator validator = {});
    QWidget *warnedBlock(QWidget *parent, const QString &key, const QString &label, const QString &hint,
                         std::optional<QString> (*check)(const QString &));
    QWidget *industryBlock(QWidget *parent, const QString &label, IndustryChooser chooser);
    QWidget *sizeBlock(QWidget *parent, const QString &label, const QString &placeholder);
    QWidget *cityBlock(QWidget *parent, const QString &label);
    // "select", "radio" (with a last "未设置" chip when `noneChip`) and
    // "checkbox"; any other type a one-line text input.
    QWidget *customBlock(QWidget *parent, const CustomFieldDef &definition, const QString &label, bool noneChip);

    std::optional<QString> grade;
    std::optional<QString> industry;
    std::optional<QString> size;
    QStringList sizeOptions;
    std::optional<QString> province;
    std::optional<QString> city;
    QHash<QString, std::optional<QString>> choices;
    // Opening values, and what a control without a text input (a date box) holds.
    QHash<QString, QString> texts;
    QHash<QString, QString> customValues;

private:
    QList<CustomFieldDef> m_definitions;
    QMap<QString, FormTextField *> m_inputs;
    QMap<QString, FormTextField *> m_customInputs;
};

} // namespace corvana
