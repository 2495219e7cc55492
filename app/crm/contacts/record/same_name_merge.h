#pragma once

#include "app/crm/contacts/record/contact.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace corvana {

// The nine fields a same-name save may fill, in the order they are compared.
[[nodiscard]] const QStringList &mergeableContactFields();
// A contact's value of one of the nine keys.
[[nodiscard]] std::optional<QString> contactField(const Contact &contact, const QString &key);

// The value a merge writes: the incoming one when it has text and the stored
// one has none (no trimming: a stored value of spaces counts as filled).
[[nodiscard]] std::optional<QString> fillIfEmpty(const std::optional<QString> &stored,
                                                 const std::optional<QString> &incoming);

// Key → typed value of the nine fields.
using ContactFieldsMap = QList<QPair<QString, std::optional<QString>>>;
[[nodiscard]] ContactFieldsMap contactFieldsMap(const std::optional<QString> &nickname,
                                                const std::optional<QString> &gender,
                                                const std::optional<QString> &department,
                                                const std::optional<QString> &position,
                                                const std::optional<QString> &phone,
                                                const std::optional<QString> &email,
                                                const std::optional<QString> &wechat,
                                                const std::optional<QString> &address,
                                                const std::optional<QString> &notes);

// Key → label, in the order the note lists them.
using ContactLabelTable = QList<QPair<QString, QString>>;
[[nodiscard]] const ContactLabelTable &clientPageContactLabels();
[[nodiscard]] const ContactLabelTable &contractDialogContactLabels();
// The company dialog's: 职位, 部门, 手机, 邮箱, 微信, 备注.
[[nodiscard]] const ContactLabelTable &companyDialogContactLabels();

// The labels of typed values (non-empty after trimming) that the saved contact
// does not hold as they were typed, in the table's order.
[[nodiscard]] QStringList differingContactLabels(const Contact &saved, const ContactFieldsMap &typed,
                                                 const ContactLabelTable &labels);

// None when the saved contact is new (its id is not among those read before).
[[nodiscard]] std::optional<QString> sameNameContactMerge(const std::vector<Contact> &before, const Contact &saved);
// The merge note plus the labels of typed values the stored contact kept.
[[nodiscard]] std::optional<QString> sameNameConflictNote(const std::vector<Contact> &before, const Contact &saved,
                                                          const ContactFieldsMap &typed,
                                                          const ContactLabelTable &labels);

} // namespace corvana
