#pragma once

#include "app/crm/contacts/record/contact_repository.h"

namespace corvana {

// The contacts of one client on the backend. None of them raises: a failed
// call or an unreadable answer is logged under its operation name and gives
// none (false for the delete). Any 2xx with a readable body is success.
QCoro::Task<std::optional<std::vector<Contact>>> apiListCompanyContacts(QString clientId);
QCoro::Task<std::optional<Contact>> apiCreateContact(QString clientId, NewContactValues values);
QCoro::Task<std::optional<Contact>> apiUpdateContact(QString clientId, QString contactId, NewContactValues values);
QCoro::Task<bool> apiDeleteContact(QString clientId, QString contactId);

// The body of a create or update: "name", then each given value (an empty text is sent).
[[nodiscard]] Json contactWriteBody(const NewContactValues &values);
[[nodiscard]] NewContactValues contactValuesOf(const ContactInput &input);

// Every cloud write needs the client: the endpoints sit under it.
class ApiContactRepo : public ContactRepository
{
public:
    [[nodiscard]] bool isLocal() const override { return false; }
    QCoro::Task<std::optional<std::vector<Contact>>> listByClient(QString clientId) override;
    QCoro::Task<std::optional<Contact>> create(ContactInput input) override;
    QCoro::Task<ContactUpdateResult> update(QString contactId, ContactInput input) override;
    QCoro::Task<bool> remove(QString contactId, QString clientId) override;
};

} // namespace corvana
