/*
 * Saves the contact rows of the company dialog under a client id and gathers what there is to
 * report about them. saveContacts() drops rows that add nothing, loads the client's current
 * contacts if feedback is wanted, then creates the rest one after another. The known list runs
 * through the whole loop, so a row can also be compared with one saved just before it. A row that
 * fails is logged and counted, and the others still go ahead. showContactMergeNotes() turns the
 * collected notes into a single toast.
 */
#include "app/crm/clients/company/company_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/crm/clients/forms/text_patterns.h"
#include "app/crm/contacts/record/contact_api.h"
#include "app/crm/contacts/record/contact_repository.h"
#include "app/crm/contacts/record/same_name_merge.h"
#include "app/ui_kit/toast.h"

#include <algorithm>

namespace corvana {

namespace {

const QString kTag = QStringLiteral("CompanyDialog");

// A key the row lacks reads as an empty string, so missing and empty both become none. Nothing is
// trimmed: a text of spaces stays a value.
std::optional<QString> given(const ContactRowMap &row, const QString &key)
{
    const QString value = row.value(key);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// The row's values as the same-name comparison reads them.
ContactFieldsMap typedFields(const ContactRowMap &row)
{
    // The arguments are positional; the nullopt places are values this function does not take from
    // the row.
    return contactFieldsMap(std::nullopt, std::nullopt, given(row, QStringLiteral("department")),
                            given(row, QStringLiteral("position")), given(row, QStringLiteral("phone")),
                            given(row, QStringLiteral("email")), given(row, QStringLiteral("wechat")), std::nullopt,
                            given(row, QStringLiteral("notes")));
}

NewContactValues contactValuesOfRow(const ContactRowMap &row)
{
    NewContactValues values;
    values.name = row.value(QStringLiteral("name"));
    values.phone = given(row, QStringLiteral("phone"));
    values.email = given(row, QStringLiteral("email"));
    values.position = given(row, QStringLiteral("position"));
    values.department = given(row, QStringLiteral("department"));
    values.wechat = given(row, QStringLiteral("wechat"));
    values.notes = given(row, QStringLiteral("notes"));
    return values;
}

// The known list holds each contact once, as last saved.
void remember(std::vector<Contact> &known, const Contact &saved)
{
    // Dropping the old entry first keeps ids unique when a save answers with a contact that is
    // already listed.
    known.erase(std::remove_if(known.begin(), known.end(), [&](const Contact &c) { return c.id == saved.id; }),
                known.end());
    known.push_back(saved);
}

} // namespace

// Skips a row only when it has no detail and its trimmed name and phone both match an existing
// contact. With Li / 138 existing, a bare row "Li " / 138 is dropped, but the same row with a
// position is kept. Rows are not compared with each other.
QList<ContactRowMap> contactRowsToSave(const QList<ContactRowMap> &rows, const std::vector<ContactBrief> &existing)
{
    static const QStringList details{QStringLiteral("position"), QStringLiteral("department"), QStringLiteral("email"),
                                     QStringLiteral("wechat"), QStringLiteral("notes")};
    QList<ContactRowMap> kept;
    for (const ContactRowMap &row : rows) {
        const bool hasDetail = std::any_of(details.cbegin(), details.cend(), [&](const QString &key) {
            return !trimWhiteSpace(row.value(key)).isEmpty();
        });
        const QString name = trimWhiteSpace(row.value(QStringLiteral("name")));
        const QString phone = trimWhiteSpace(row.value(QStringLiteral("phone")));
        const bool known = std::any_of(existing.cbegin(), existing.cend(), [&](const ContactBrief &brief) {
            return trimWhiteSpace(brief.name) == name && trimWhiteSpace(brief.phone.value_or(QString())) == phone;
        });
        if (hasDetail || !known)
            kept.append(row);
    }
    return kept;
}

QStringList differingContactFields(const Contact &saved, const ContactRowMap &row)
{
    return differingContactLabels(saved, typedFields(row), companyDialogContactLabels());
}

void showContactMergeNotes(QWidget *context, const ContactSaveOutcome &outcome)
{
    if (outcome.mergeNotes.isEmpty() || !context)
        return;
    QStringList parts;
    for (const ContactMergeNote &note : outcome.mergeNotes)
        parts.append(note.name + QStringLiteral("：") + note.text);
    showWarningToast(context, parts.join(QStringLiteral("；")));
}

// None means the read failed, an empty list means the client has no contacts. The error goes no
// further than the log, so a failed read does not stop the saving.
QCoro::Task<std::optional<std::vector<Contact>>> CompanyDialog::loadExistingContacts(QString clientId, bool local)
{
    try {
        if (local) {
            auto repository = contactRepository();
            auto listing = repository->listByClient(clientId);
            co_return co_await listing;
        }
        auto listing = apiListCompanyContacts(clientId);
        co_return co_await listing;
    } catch (...) {
        Logger::error(QStringLiteral("读取现有联系人失败（跳过同名合并反馈）"), kTag,
                      describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

// The arguments are taken by value, so they live in the coroutine's frame across the awaits.
QCoro::Task<ContactSaveOutcome> CompanyDialog::saveContacts(QString clientId, QList<ContactRowMap> rows,
                                                            std::vector<ContactBrief> existing, bool mergeFeedback)
{
    const bool local = isLocalDataMode();
    ContactSaveOutcome outcome;
    const QList<ContactRowMap> toSave = contactRowsToSave(rows, existing);
    if (toSave.isEmpty())
        co_return outcome;
    std::vector<Contact> known;
    // Without feedback, or after a failed load, known starts empty and holds only what this call
    // saves.
    if (mergeFeedback) {
        auto loading = loadExistingContacts(clientId, local);
        if (auto loaded = co_await loading)
            known = std::move(*loaded);
    }
    for (const ContactRowMap &row : toSave) {
        std::optional<Contact> saved;
        try {
            auto creating = createContactForClient(clientId, contactValuesOfRow(row));
            saved = co_await creating;
        } catch (...) {
            Logger::error(QStringLiteral("保存联系人失败（公司已保存）"), kTag,
                          describeException(std::current_exception()));
        }
        // An exception and an empty answer both count as a failure.
        if (!saved) {
            ++outcome.failedCount;
            continue;
        }
        // Compare before remember(): that call replaces the older version of the same contact,
        // which the comparison still needs.
        if (auto note = sameNameConflictNote(known, *saved, typedFields(row), companyDialogContactLabels()))
            outcome.mergeNotes.append({row.value(QStringLiteral("name")), *note});
        remember(known, *saved);
    }
    co_return outcome;
}

} // namespace corvana
