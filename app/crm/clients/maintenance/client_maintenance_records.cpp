/*
 * Turns the server's JSON answers about the client recycle bin and client merges into plain
 * records that keep no tie to the reader. Optional keys fall back to empty, zero or false, or stay
 * unset where the record has to tell "not sent" from a value. Type errors travel as exceptions:
 * the listing catches them entry by entry, while the merge readers let them reach the caller. The
 * merge dialog consumes the merge records and relies on the two ids in the preview to match it to
 * the current choice.
 */
#include "app/crm/clients/maintenance/client_maintenance_records.h"

#include "app/core/json_reader.h"
#include "app/core/logger.h"

namespace corvana {

namespace {

// A missing counts object and a missing key both give 0: {"contacts": 3} yields contactCount 3 and
// 0 for the other four.
qint64 countOf(const std::optional<JsonReader> &counts, const char *key)
{
    return counts ? counts->optTruncated(key).value_or(0) : 0;
}

} // namespace

RecycleBinEntry RecycleBinEntry::fromReader(const JsonReader &r)
{
    RecycleBinEntry entry;
    entry.id = r.text("id");
    entry.name = r.optText("name").value_or(QString());
    entry.deletedAt = r.optText("deleted_at");
    entry.expiresAt = r.optText("expires_at");
    const std::optional<JsonReader> counts = r.optObject("counts");
    entry.contactCount = countOf(counts, "contacts");
    entry.followupCount = countOf(counts, "followups");
    entry.contractCount = countOf(counts, "contracts");
    entry.projectCount = countOf(counts, "projects");
    entry.screenshotCount = countOf(counts, "screenshots");
    return entry;
}

RecycleBinListing RecycleBinListing::fromReader(const JsonReader &r)
{
    RecycleBinListing listing;
    // The try sits inside the loop so that one bad entry costs only itself. With three items and
    // the second lacking its id, items ends up with two entries and total still holds what the
    // server sent.
    for (const JsonReader &item : r.array("items")) {
        try {
            listing.items.push_back(RecycleBinEntry::fromReader(item));
        } catch (const std::exception &e) {
            Logger::warning(QStringLiteral("跳过无法解析的回收站条目 ") + item.path() + QStringLiteral(": ")
                                + QString::fromUtf8(e.what()),
                            QStringLiteral("RecycleBin"));
        }
    }
    listing.total = r.optTruncated("total").value_or(0);
    return listing;
}

MergeFieldDiff MergeFieldDiff::fromReader(const JsonReader &r)
{
    MergeFieldDiff diff;
    diff.field = r.optText("field");
    diff.label = r.optText("label").value_or(QString());
    diff.sourceValue = r.optText("source_value");
    diff.targetValue = r.optText("target_value");
    return diff;
}

ClientMergePreview ClientMergePreview::fromReader(const JsonReader &r)
{
    ClientMergePreview preview;
    // The name is read and dropped: the read only makes a name of the wrong type fail the preview.
    // Without a source object sourceId stays empty, so it matches no client that has an id.
    if (const auto source = r.optObject("source")) {
        preview.sourceId = source->optText("id").value_or(QString());
        (void)source->optText("name");
    }
    if (const auto target = r.optObject("target")) {
        preview.targetId = target->optText("id").value_or(QString());
        (void)target->optText("name");
    }
    for (const JsonReader &item : r.array("fields_to_fill"))
        preview.fieldsToFill.push_back(MergeFieldDiff::fromReader(item));
    // Nothing is stored from this list; parsing it keeps the rule that a wrongly typed key fails
    // the whole reading.
    for (const JsonReader &item : r.array("fields_kept"))
        (void)MergeFieldDiff::fromReader(item);
    if (r.has("tags_union")) {
        const Json &tags = r.at("tags_union");
        if (!tags.is_array())
            r.fail("tags_union", QStringLiteral("expected a list"));
        for (const Json &tag : tags)
            preview.tagsUnion.append(json::textOf(tag));
    }
    preview.defaultProjectFill = r.optBool("default_project_fill").value_or(false);
    if (const auto counts = r.optObject("relation_counts")) {
        // The keys are not fixed here, so the raw object supplies the names while each value still
        // goes through the reader and its type check. The map sorts by key; display order is
        // decided in the dialog.
        for (auto it = counts->json().begin(); it != counts->json().end(); ++it) {
            const std::string key = it.key();
            preview.relationCounts.insert(QString::fromStdString(key), counts->optTruncated(key.c_str()).value_or(0));
        }
    }
    return preview;
}

ClientMergeResult ClientMergeResult::fromReader(const JsonReader &r)
{
    ClientMergeResult result;
    result.success = r.optBool("success").value_or(false);
    result.message = r.optText("message").value_or(QString());
    result.targetId = r.optText("target_id");
    // Left unset when the server omits it, so a caller can tell "not reported" from 0 moved.
    result.movedFollowups = r.optTruncated("moved_followups");
    result.movedContracts = r.optTruncated("moved_contracts");
    return result;
}

} // namespace corvana
