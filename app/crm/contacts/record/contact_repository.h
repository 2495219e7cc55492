#pragma once

#include "app/crm/contacts/record/contact.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// The values of one create or update. An absent optional leaves the stored
// value alone (update) or stores none (create); an empty text clears it.
struct ContactInput
{
    QString name{};
    std::optional<QString> clientId{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> address{};
    std::optional<QString> notes{};
    std::optional<QString> nickname{};
    std::optional<QString> gender{};
    std::optional<QString> department{};
    std::optional<QString> position{};
    std::optional<QString> wechat{};
    QStringList needs{};
    QStringList tags{};
};

// An update's answer: the stored contact, or none. `nameTaken` tells a refused
// rename (another contact of the client already has that name; nothing was
// written) apart from a failure.
struct ContactUpdateResult
{
    std::optional<Contact> contact{};
    bool nameTaken = false;
};

// The one way to read and write contacts, on the device or on the backend.
// listByClient answers none when the fetch failed (cloud only); create none
// for a failed call or a refusal; remove false when nothing was deleted.
// A local write whose outbox entry fails throws LocalWriteError (rolled back).
class ContactRepository
{
public:
    virtual ~ContactRepository() = default;

    [[nodiscard]] virtual bool isLocal() const = 0;
    virtual QCoro::Task<std::optional<std::vector<Contact>>> listByClient(QString clientId) = 0;
    virtual QCoro::Task<std::optional<Contact>> create(ContactInput input) = 0;
    virtual QCoro::Task<ContactUpdateResult> update(QString contactId, ContactInput input) = 0;
    // An empty client id means not given.
    virtual QCoro::Task<bool> remove(QString contactId, QString clientId) = 0;
};

// A new repository for the current data mode on every call.
[[nodiscard]] std::shared_ptr<ContactRepository> createContactRepository();
// The process-wide one: built on first use, dropped by the tenant and logout resets.
[[nodiscard]] std::shared_ptr<ContactRepository> contactRepository();

// The values of a contact made from another screen (the contract dialog).
struct NewContactValues
{
    QString name{};
    std::optional<QString> nickname{};
    std::optional<QString> gender{};
    std::optional<QString> department{};
    std::optional<QString> position{};
    std::optional<QString> phone{};
    std::optional<QString> email{};
    std::optional<QString> wechat{};
    std::optional<QString> address{};
    std::optional<QString> notes{};
};

// Local data mode (decided per call): the repository's create, same-name
// merge included; otherwise the cloud create directly.
QCoro::Task<std::optional<Contact>> createContactForClient(QString clientId, NewContactValues values);

} // namespace corvana
