#pragma once

#include "app/crm/clients/forms/province_city_table.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

class FormDropdown;
class StyledLabel;

// The province and city control of the client forms: two dropdowns over the
// built-in table, no text entry. Its owner keeps the pair and feeds it back
// through setInputs; the control reports every choice, and after the first
// frame the normalised form of the pair it was given (苏州 → 江苏省, 苏州市).
class ProvinceCityPicker : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(const std::optional<QString> &)>;

    struct Options
    {
        QString label{};
        std::optional<QString> province{};
        std::optional<QString> city{};
        OnChanged onProvinceChanged{};
        OnChanged onCityChanged{};
    };

    explicit ProvinceCityPicker(Options options, QWidget *parent = nullptr);

    // The owner's rebuild: re-initialises only when province or city differ
    // from the inputs of last time.
    void setInputs(const std::optional<QString> &province, const std::optional<QString> &city);
    // The state from the inputs, normalised against the table.
    void initFromValue();

    [[nodiscard]] const std::optional<QString> &province() const { return m_province; }
    [[nodiscard]] const std::optional<QString> &city() const { return m_city; }
    [[nodiscard]] const QStringList &cityList() const { return m_cities; }
    [[nodiscard]] FormDropdown *provinceDropdown() const { return m_provinceBox; }
    [[nodiscard]] FormDropdown *cityDropdown() const { return m_cityBox; }

    void chooseProvince(const std::optional<QString> &province);
    void chooseCity(const std::optional<QString> &city);

private:
    void reportNormalisedLater();
    void showState();

    Options m_options;
    std::optional<QString> m_province;
    std::optional<QString> m_city;
    QStringList m_cities;
    FormDropdown *m_provinceBox = nullptr;
    FormDropdown *m_cityBox = nullptr;
};

} // namespace corvana
