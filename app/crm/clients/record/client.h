#pragma once

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/data/local_db/local_tables.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvana {

class JsonReader;

// One entry of a client's short contact list.
struct ContactBrief
{
    QString name{};
    std::optional<QString> phone{};
    friend bool operator==(const ContactBrief &, const ContactBrief &) = default;
};

// A value of one of the space's custom fields; always text.
struct ClientCustomFieldValue
{
    QString customFieldId{};
    std::optional<QString> customFieldName{};
    std::optional<QString> fieldValue{};
    friend bool operator==(const ClientCustomFieldValue &, const ClientCustomFieldValue &) = default;
};

// The one in-memory form of a company. Never changed after it is built: a
// change makes a new object (a repository write or withDefaultProject).
// fromJson throws JsonReadError for a missing required key or a value of the
// wrong kind, so a listed and a pulled client are refused alike.
struct Client
{
    QString id{};
    QString name{};
    std::optional<QString> industry{};
    std::optional<QString> city{};
    std::optional<QString> address{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> website{};
    std::optional<QString> size{};
    std::optional<QString> mainBusiness{};
    std::optional<QString> customerLevel{};
    QStringList tags{};
    std::optional<QString> notes{};
    qint64 contactCount = 0;
    std::vector<ContactBrief> contactsBrief{};
    qint64 followupCount = 0;
    DateTime createdAt{};
    std::optional<DateTime> updatedAt{};
    std::optional<DateTime> lastActivityAt{};
    std::optional<QString> latestFollowupSummary{};
    std::optional<QString> defaultProjectId{};
    std::optional<QString> defaultProjectStage{};
    qint64 activeProjectCount = 0;
    qint64 contractCount = 0;
    std::vector<ClientCustomFieldValue> customFields{};
    std::optional<QString> ownerId{};
    std::optional<QString> ownerName{};

    [[nodiscard]] static Client fromJson(const Json &data);
    [[nodiscard]] static Client fromReader(const JsonReader &reader);
    // The 23 keys, in order; absent values as null. Leaves out the contact
    // brief, custom fields and owner.
    [[nodiscard]] Json toJson() const;
    // copyWith(defaultProjectId): a copy with the default deal replaced when one is given.
    [[nodiscard]] Client withDefaultProject(const std::optional<QString> &defaultProjectId) const;

    friend bool operator==(const Client &, const Client &) = default;
};

// A local_clients row as a client; tags that are not a JSON list of texts read as none.
[[nodiscard]] Client toClient(const LocalClient &row, std::vector<ContactBrief> contactsBrief = {});

// The outbox payload of a client change: toJson with "op", dates as UTC
// ISO-8601. The default deal goes along when there is one, unless it is the
// device's own (the outbox drops that one).
[[nodiscard]] Json clientChangePayload(const Client &client, const QString &op);

} // namespace corvana

// The client page's route carries the record itself.
Q_DECLARE_METATYPE(corvana::Client)
