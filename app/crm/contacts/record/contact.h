#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace corvana {

class JsonReader;

// One person at a client: the one record of a contact everywhere. Never
// changed after it is built. fromJson throws JsonReadError for a missing
// id, name or created_at and for a value of another type than its field's,
// so a listed and a pulled contact are refused alike. The customer-shape
// fields (needs … tags, screenshot count) are carried through unchanged.
struct Contact
{
    QString id{};
    QString name{};
    std::optional<QString> clientId{};
    std::optional<QString> clientName{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    std::optional<QString> clientAddress{};
    QStringList needs{};
    std::optional<QString> amount{};
    std::optional<QString> notes{};
    std::optional<QString> nickname{};
    std::optional<QString> gender{};
    std::optional<QString> department{};
    std::optional<QString> position{};
    std::optional<QString> wechat{};
    std::optional<QString> city{};
    std::optional<QString> industry{};
    std::optional<QString> customerSource{};
    std::optional<QString> customerLevel{};
    QStringList tags{};
    DateTime createdAt{};
    std::optional<DateTime> updatedAt{};
    qint64 screenshotCount = 0;

    [[nodiscard]] static Contact fromJson(const Json &data);
    [[nodiscard]] static Contact fromReader(const JsonReader &reader);
    // The 24 keys in field order; absent values as null.
    [[nodiscard]] Json toJson() const;

    friend bool operator==(const Contact &, const Contact &) = default;
};

// A local_contacts row as a contact; the screenshot count is always 0 there.
[[nodiscard]] Contact contactFromRow(const LocalContact &row);

// A JSON list of texts; anything else (another value, undecodable text) is empty.
[[nodiscard]] QStringList decodeTextList(const QString &text);

} // namespace corvana
