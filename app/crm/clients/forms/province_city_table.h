#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

// One provincial unit with its cities in table order. Municipalities list
// themselves; the two special administrative regions list their short name.
struct ProvinceCities
{
    QString province;
    QStringList cities;
};

// 34 provincial units and 392 city entries, in dropdown and search order; no
// city entry repeats, also with every "市" removed.
[[nodiscard]] const QList<ProvinceCities> &provinceCityTable();
[[nodiscard]] bool isTableProvince(const QString &province);
// The table's cities of `province`; empty for none or a name outside the table.
[[nodiscard]] QStringList citiesOfProvince(const std::optional<QString> &province);

struct ProvinceCity
{
    std::optional<QString> province;
    std::optional<QString> city;

    bool operator==(const ProvinceCity &) const = default;
};

struct PlacedCity
{
    QString province;
    QString city;

    bool operator==(const PlacedCity &) const = default;
};

// The stored `city` of a client: the city alone when the province is empty or
// a municipality, else province, one space, city.
[[nodiscard]] QString composeCityValue(const std::optional<QString> &province, const QString &city);
// Any stored text to (province, city); either can be the empty text.
[[nodiscard]] PlacedCity splitCityValue(const QString &stored);
// The pair an owner starts from, given the client's stored `city`: (none, none)
// when it is empty or cannot be placed in the table.
[[nodiscard]] ProvinceCity clientProvinceCity(const std::optional<QString> &storedCity);
// A pair normalised against the table; a city the table cannot place is dropped.
[[nodiscard]] ProvinceCity resolveProvinceCity(const std::optional<QString> &province,
                                               const std::optional<QString> &city);
// Entries match when equal, also after every "市" is removed (苏州 is 苏州市).
[[nodiscard]] std::optional<QString> findCityInProvince(const QString &province, const QString &city);
[[nodiscard]] std::optional<PlacedCity> findProvinceOfCity(const QString &city);

} // namespace corvana
