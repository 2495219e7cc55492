/*
 * Holds the values of a client form while it is edited and builds the widgets that edit them. The
 * constructor unpacks a client into texts, optional values and custom-field maps. Text blocks
 * register their input, which is read back on demand, while dropdowns, pickers and chips write
 * into the members through callbacks. A form reads the result through text, cityValue and
 * customFieldChanges. Those callbacks capture this, so the state must outlive the widgets' use of
 * them.
 */
#include "app/crm/clients/forms/client_form_state.h"

#include "app/crm/clients/forms/client_field_checks.h"
#include "app/crm/clients/forms/custom_field_select.h"
#include "app/crm/clients/forms/province_city_picker.h"
#include "app/crm/clients/forms/province_city_table.h"
#include "app/ui_kit/form_dropdown.h"

#include <QVBoxLayout>

namespace corvana {

ClientFormState::ClientFormState(const std::optional<Client> &client, QList<CustomFieldDef> definitions)
    : m_definitions(std::move(definitions))
{
    const Client empty;
    const Client &c = client ? *client : empty;
    texts = {{QStringLiteral("name"), c.name},
             {QStringLiteral("phone"), c.phone.value_or(QString())},
             {QStringLiteral("website"), c.website.value_or(QString())},
             {QStringLiteral("mainBusiness"), c.mainBusiness.value_or(QString())},
             {QStringLiteral("address"), c.address.value_or(QString())},
             {QStringLiteral("tags"), c.tags.join(QStringLiteral("、"))},
             {QStringLiteral("notes"), c.notes.value_or(QString())}};
    grade = c.customerLevel;
    industry = c.industry;
    size = c.size;
    // Computed once from the opening size, so an unusual stored size stays on offer after the user
    // picks another.
    sizeOptions = companySizeOptions(c.size);
    const ProvinceCity place = clientProvinceCity(c.city);
    province = place.province;
    city = place.city;
    for (const CustomFieldDef &def : std::as_const(m_definitions)) {
        const auto value = customFieldValueOf(c, def.id);
        // Choices keep "no value" apart from an empty string; a text field has no such difference,
        // so a missing value opens as empty text.
        if (isChoiceFieldType(def.fieldType))
            choices.insert(def.id, value);
        else
            customValues.insert(def.id, value.value_or(QString()));
    }
}

QString ClientFormState::text(const QString &key) const
{
    // A registered input wins over the opening text, and texts is not updated as the user types.
    // The map holds plain pointers, so a registered input must still exist when this is called.
    if (FormTextField *field = m_inputs.value(key))
        return field->text();
    return texts.value(key);
}

QHash<QString, QString> ClientFormState::customTexts() const
{
    QHash<QString, QString> current = customValues;
    // Starts from the stored values and lays the live inputs over them, so a definition without a
    // text input still contributes its stored text.
    for (auto it = m_customInputs.cbegin(); it != m_customInputs.cend(); ++it)
        current[it.key()] = it.value()->text();
    return current;
}

FormTextField *ClientFormState::input(const QString &key) const
{
    // The form's own keys are looked up first, so a custom-field id equal to one of them would
    // find the form's input.
    return m_inputs.value(key, m_customInputs.value(key));
}

const CustomFieldDef *ClientFormState::definition(const QString &id) const
{
    for (const CustomFieldDef &def : m_definitions)
        if (def.id == id)
            return &def;
    return nullptr;
}

std::optional<QString> ClientFormState::cityValue() const
{
    // A province alone is not a value: with a province chosen and no city the result is none.
    if (!city || city->isEmpty())
        return std::nullopt;
    return composeCityValue(province.value_or(QString()), *city);
}

CustomFieldChanges ClientFormState::customFieldChanges(const std::optional<Client> &client) const
{
    CustomFieldLookup lookup;
    // For a new client the lookup stays empty, so each definition counts as having no current
    // value and only filled ones become changes. The lambda holds its own copy of the client.
    if (client)
        lookup = [c = *client](const QString &id) { return customFieldValueOf(c, id); };
    return collectCustomFieldChanges(customTexts(), m_definitions, choices, lookup);
}

QWidget *ClientFormState::textBlock(QWidget *parent, const QString &key, const QString &label, const QString &hint,
                                    int lines, FormTextField::Validator validator)
{
    LabeledFieldOptions options;
    // Read through text(), so building a block again for the same key starts from what the earlier
    // input holds; the insert below then makes the new input the one that is read.
    options.text = text(key);
    options.hint = hint;
    options.maxLines = lines;
    options.validator = std::move(validator);
    LabeledField built = buildLabeledField(parent, label, std::move(options));
    m_inputs.insert(key, built.input);
    return built.widget;
}

QWidget *ClientFormState::warnedBlock(QWidget *parent, const QString &key, const QString &label, const QString &hint,
                                      std::optional<QString> (*check)(const QString &))
{
    LabeledFieldOptions options;
    options.text = text(key);
    options.hint = hint;
    LabeledField built = buildWarnedLabeledField(parent, label, std::move(options), check);
    m_inputs.insert(key, built.input);
    return built.widget;
}

QWidget *ClientFormState::industryBlock(QWidget *parent, const QString &label, IndustryChooser chooser)
{
    return new IndustryField(label, industry, std::move(chooser), [this](const std::optional<QString> &v) { industry = v; },
                             parent);
}

QWidget *ClientFormState::sizeBlock(QWidget *parent, const QString &label, const QString &placeholder)
{
    return buildSizeField(parent, label, size, sizeOptions, [this](const std::optional<QString> &v) { size = v; },
                          placeholder)
        .widget;
}

QWidget *ClientFormState::cityBlock(QWidget *parent, const QString &label)
{
    ProvinceCityPicker::Options options;
    options.label = label;
    options.province = province;
    options.city = city;
    options.onProvinceChanged = [this](const std::optional<QString> &v) { province = v; };
    options.onCityChanged = [this](const std::optional<QString> &v) { city = v; };
    return new ProvinceCityPicker(std::move(options), parent);
}

QWidget *ClientFormState::customBlock(QWidget *parent, const CustomFieldDef &def, const QString &label, bool noneChip)
{
    // The callback keeps the id by value, because it runs later, when the caller's definition may
    // no longer exist.
    const QString id = def.id;
    // Clearing a choice stores an entry without a value rather than removing the entry;
    // customFieldChanges reads both as none.
    auto setChoice = [this, id](const std::optional<QString> &v) { choices[id] = v; };
    if (def.fieldType == u"select")
        return new CustomFieldSelect(def, choices.value(id), label, setChoice, parent);
    if (def.fieldType == u"radio" || def.fieldType == u"checkbox") {
        auto *block = new QWidget(parent);
        captionedColumn(block, label, 6)->addWidget(new CustomChoiceChips(def, choices.value(id), noneChip, setChoice, block));
        return block;
    }
    LabeledFieldOptions options;
    options.text = customValues.value(id);
    LabeledField built = buildLabeledField(parent, label, std::move(options));
    // Only this text branch registers an input. The choice controls above report through
    // setChoice, so input() returns null for their ids.
    m_customInputs.insert(id, built.input);
    return built.widget;
}

} // namespace corvana
