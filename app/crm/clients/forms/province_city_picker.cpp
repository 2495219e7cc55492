/*
 * Pairs a province drop-down with a city drop-down whose entries depend on the province. The
 * owner's inputs stay in m_options, while m_province, m_city and m_cities hold the resolved or
 * picked state that showState puts on screen. Inputs are resolved first, and a result that differs
 * from them is reported later through the event queue; a user's pick is reported at once.
 */
#include "app/crm/clients/forms/province_city_picker.h"

#include "app/ui_kit/form_dropdown.h"
#include "app/ui_kit/styled_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvana {

namespace {

constexpr int kDropdownHeight = 36;
const QString kNotChosen = QStringLiteral("请选择");

// "请选择" (an invalid QVariant: no value) and then the given names.
QVariantList entriesWithNone(const QStringList &names)
{
    QVariantList items{QVariant()};
    for (const QString &name : names)
        items.append(name);
    return items;
}

QString entryLabel(const QVariant &item)
{
    return item.isValid() ? item.toString() : kNotChosen;
}

// Reverses the entry encoding: the invalid QVariant of "请选择" becomes a missing value, so picking
// it clears the choice.
std::optional<QString> choiceOf(const QVariant &item)
{
    return item.isValid() ? std::optional<QString>(item.toString()) : std::nullopt;
}

QStringList tableProvinces()
{
    QStringList names;
    for (const auto &entry : provinceCityTable())
        names.append(entry.province);
    return names;
}

} // namespace

ProvinceCityPicker::ProvinceCityPicker(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!m_options.label.isEmpty())
        column->addWidget(new StyledLabel(m_options.label,
                                          [](const AppPalette &p) { return AppTextStyles::captionStrong(p); }, this));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_provinceBox = new FormDropdown({.items = entriesWithNone(tableProvinces()),
                                      .labelOf = entryLabel,
                                      .placeholder = QStringLiteral("选择省份"),
                                      .onChanged = [this](const QVariant &v) { chooseProvince(choiceOf(v)); }},
                                     this);
    // Starts without items; showState fills it once the province is known.
    m_cityBox = new FormDropdown({.labelOf = entryLabel,
                                  .placeholder = QStringLiteral("选择城市"),
                                  .onChanged = [this](const QVariant &v) { chooseCity(choiceOf(v)); }},
                                 this);
    m_provinceBox->setObjectName(QStringLiteral("provinceDropdown"));
    m_cityBox->setObjectName(QStringLiteral("cityDropdown"));
    for (FormDropdown *box : {m_provinceBox, m_cityBox}) {
        box->setFixedHeight(kDropdownHeight);
        row->addWidget(box, 1);
    }
    column->addLayout(row);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must precede the report, which compares the resolved state with the inputs.
    initFromValue();
    reportNormalisedLater();
}

void ProvinceCityPicker::setInputs(const std::optional<QString> &province, const std::optional<QString> &city)
{
    // Compared with the last inputs, not with what is shown. The choose methods leave m_options
    // alone, so an owner that passes a pick back has it resolved as a new input.
    if (province == m_options.province && city == m_options.city)
        return;
    m_options.province = province;
    m_options.city = city;
    initFromValue();
    reportNormalisedLater();
}

void ProvinceCityPicker::initFromValue()
{
    const ProvinceCity resolved = resolveProvinceCity(m_options.province, m_options.city);
    m_province = resolved.province;
    m_city = resolved.city;
    // Fetched before showState, which shows a city only if it is in this list.
    m_cities = citiesOfProvince(m_province);
    showState();
}

void ProvinceCityPicker::reportNormalisedLater()
{
    // After the frame: the owner may be in the middle of building this control.
    QPointer<ProvinceCityPicker> self(this);
    // Copies of the inputs this report belongs to; the queued call compares them with m_options to
    // see whether it is outdated.
    const auto province = m_options.province;
    const auto city = m_options.city;
    QMetaObject::invokeMethod(
        this,
        [self, province, city] {
            if (!self)
                return;
            // Inputs changed again meanwhile: that change reports for itself.
            if (self->m_options.province != province || self->m_options.city != city)
                return;
            // Copied before the province callback, which may call setInputs and change m_city. If
            // only the province was changed by resolving, only its callback fires.
            const auto normalisedCity = self->m_city;
            if (self->m_province != province && self->m_options.onProvinceChanged)
                self->m_options.onProvinceChanged(self->m_province);
            if (self && normalisedCity != city && self->m_options.onCityChanged)
                self->m_options.onCityChanged(normalisedCity);
        },
        Qt::QueuedConnection);
}

void ProvinceCityPicker::chooseProvince(const std::optional<QString> &province)
{
    m_province = province;
    // The old city belonged to the previous province, so a new province always starts without one.
    m_city.reset();
    m_cities = citiesOfProvince(province);
    showState();
    // The owner may destroy the picker in its province callback. The local copies keep the
    // callbacks alive, and the guard then skips the city report. The province is reported first
    // and the cleared city second, with the state and display already updated.
    QPointer<ProvinceCityPicker> self(this);
    auto onProvince = m_options.onProvinceChanged;
    auto onCity = m_options.onCityChanged;
    if (onProvince)
        onProvince(province);
    if (self && onCity)
        onCity(std::nullopt);
}

void ProvinceCityPicker::chooseCity(const std::optional<QString> &city)
{
    m_city = city;
    showState();
    // A local copy, so the callback outlives the picker if the owner destroys it during the call.
    if (auto onCity = m_options.onCityChanged)
        onCity(city);
}

void ProvinceCityPicker::showState()
{
    // A province outside the table shows as not chosen, while m_province keeps it.
    m_provinceBox->setValue(m_province && isTableProvince(*m_province) ? QVariant(*m_province) : QVariant());
    // The entries are replaced before the value is set, so the value refers to the new province's
    // cities.
    m_cityBox->setItems(entriesWithNone(m_cities));
    const bool cityShown = m_city && !m_city->isEmpty() && m_cities.contains(*m_city);
    m_cityBox->setValue(cityShown ? QVariant(*m_city) : QVariant());
    // Without cities there is nothing to pick, so the box is disabled.
    m_cityBox->setEnabledDropdown(!m_cities.isEmpty());
}

} // namespace corvana

#include "moc_province_city_picker.cpp"
