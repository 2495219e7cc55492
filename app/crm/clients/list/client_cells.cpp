/*
 * Turns one client record and one column into what a table cell displays: text, chips, colour
 * role, tooltip and line limit. clientCell hands custom columns to customCell and matches built-in
 * ones by id; both build most results from the small helpers at the top. Nothing is painted here,
 * and a role is only a pointer to an AppPalette member, which ClientCell::color later reads from
 * the palette it is given.
 */
#include "app/crm/clients/list/client_cells.h"

#include "app/crm/deals/stages/sales_stage.h"

#include "app/core/date_time.h"
#include "app/core/json.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/forms/industry_table.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvana {

namespace {

// The kind keeps its default, Kind::placeholder, so only the dash and its role are set.
ClientCell placeholder()
{
    ClientCell c;
    c.text = QStringLiteral("—");
    c.role = &AppPalette::textTertiary;
    return c;
}

// Looks for the embedding and override controls U+202A to U+202E and the isolates U+2066 to
// U+2069. Both ranges lie in the basic plane, so testing single UTF-16 units is enough.
bool hasDirectionControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
}

// Only a missing value becomes the dash; an empty string stays a text cell. Branches that want the
// dash for empty text too, such as industry and notes, test for it before calling.
ClientCell plain(const std::optional<QString> &value)
{
    if (!value)
        return placeholder();
    ClientCell c;
    c.kind = ClientCell::Kind::text;
    c.text = *value;
    return c;
}

// Zero and negative counts show the dash. The suffix follows without a space: 3 with "个" gives
// "3个", while the follow-up column passes no suffix and shows the bare number.
ClientCell counted(qint64 count, const QString &suffix, QColor AppPalette::*role)
{
    if (count <= 0)
        return placeholder();
    ClientCell c;
    c.kind = ClientCell::Kind::counted;
    c.text = QString::number(count) + suffix;
    c.role = role;
    return c;
}

// The cell carries at most three values, but the tooltip joins them all: five tags give three
// chips and a tooltip with five names.
ClientCell chips(const QStringList &values, std::optional<QColor> fixed, QColor AppPalette::*role)
{
    ClientCell c;
    c.kind = ClientCell::Kind::chips;
    c.chips = values.mid(0, 3);
    c.fixedColor = fixed;
    c.role = role;
    c.tooltip = values.join(QStringLiteral("、"));
    return c;
}

// The upper-cased grade also picks the colour, so "a" and "A" look the same.
ClientCell levelBadge(const QString &grade)
{
    ClientCell c;
    c.kind = ClientCell::Kind::badge;
    c.round = true;
    c.text = grade.toUpper();
    c.role = gradeColorRole(c.text);
    return c;
}

ClientCell customCell(const Client &client, const ClientColumn &column)
{
    std::optional<QString> value;
    for (const ClientCustomFieldValue &v : client.customFields) {
        if (v.customFieldId == column.id) {
            value = v.fieldValue;
            break;
        }
    }
    if (!value || value->isEmpty())
        return placeholder();
    // A checkbox value that parses as a JSON array becomes one chip per item. Anything else falls
    // through to plain text, so the stored value still shows.
    if (column.customType == std::optional<QString>(QStringLiteral("checkbox"))) {
        const std::optional<Json> decoded = json::parse(*value);
        if (decoded && decoded->is_array()) {
            QStringList items;
            for (const Json &item : *decoded)
                items.append(json::textOf(item));
            return chips(items, std::nullopt, &AppPalette::accent);
        }
    }
    return plain(value);
}

} // namespace

// Prefers the subcategory and falls back to the whole stored text. An empty result means no
// industry, which clientCell turns into the dash.
QString industryDisplayName(const std::optional<QString> &industry)
{
    if (!industry || industry->isEmpty())
        return {};
    return splitIndustry(industry).subcategory.value_or(*industry);
}

ClientCell clientCell(const Client &client, const ClientColumn &column)
{
    if (column.isCustom)
        return customCell(client, column);
    const QString &id = column.id;
    if (id == u"name") {
        ClientCell c;
        c.kind = ClientCell::Kind::name;
        c.text = client.name;
        return c;
    }
    if (id == u"level")
        return client.customerLevel ? levelBadge(*client.customerLevel) : placeholder();
    if (id == u"stage") {
        if (!client.defaultProjectStage)
            return placeholder();
        ClientCell c;
        c.kind = ClientCell::Kind::badge;
        c.text = salesStageLabel(*client.defaultProjectStage);
        c.role = &AppPalette::textSecondary;
        return c;
    }
    if (id == u"industry") {
        const QString industry = industryDisplayName(client.industry);
        return industry.isEmpty() ? placeholder() : plain(industry);
    }
    if (id == u"size")
        return plain(client.size);
    if (id == u"mainBusiness")
        return plain(client.mainBusiness);
    if (id == u"phone")
        return plain(client.phone);
    if (id == u"city")
        return plain(client.city);
    if (id == u"address")
        return plain(client.address);
    if (id == u"website") {
        if (!client.website)
            return placeholder();
        static const QRegularExpression scheme(QStringLiteral("https?://"));
        ClientCell c;
        c.kind = ClientCell::Kind::counted;
        c.text = *client.website;
        const QRegularExpressionMatch m = scheme.match(c.text);
        // Works on the cell's copy of the text; the client record keeps the full address.
        if (m.hasMatch())
            c.text.remove(m.capturedStart(), m.capturedLength());
        c.role = &AppPalette::accent;
        return c;
    }
    if (id == u"contacts") {
        if (client.contactsBrief.empty())
            return placeholder();
        const ContactBrief &first = client.contactsBrief.front();
        QString text = first.name;
        if (first.phone && !first.phone->isEmpty()) {
            // A direction override pasted with the name (U+202E) would run on
            // and show the phone number back to front: isolate the name.
            if (hasDirectionControl(text))
                text = QChar(0x2068) + text + QChar(0x2069);
            text += QLatin1Char(' ') + *first.phone;
        }
        return plain(text);
    }
    if (id == u"projects")
        return counted(client.activeProjectCount, QStringLiteral("个"), &AppPalette::accent);
    if (id == u"contracts")
        return counted(client.contractCount, QStringLiteral("个"), &AppPalette::warning);
    if (id == u"followups")
        return counted(client.followupCount, {}, &AppPalette::textPrimary);
    if (id == u"latestFollowup") {
        ClientCell c = plain(client.latestFollowupSummary);
        c.maxLines = 2;
        c.tooltip = client.latestFollowupSummary.value_or(QString());
        return c;
    }
    if (id == u"lastActivity")
        return client.lastActivityAt ? plain(formatLocalDateTime(*client.lastActivityAt)) : placeholder();
    if (id == u"createdAt")
        return plain(formatLocalDateTime(client.createdAt));
    if (id == u"owner") {
        if (!client.ownerName || client.ownerName->isEmpty())
            return placeholder();
        ClientCell c;
        c.kind = ClientCell::Kind::counted;
        c.text = *client.ownerName;
        c.role = &AppPalette::accent;
        return c;
    }
    // The fixed tagChipColor wins in ClientCell::color, so the role passed with it is not read
    // there.
    if (id == u"tags")
        return client.tags.isEmpty() ? placeholder() : chips(client.tags, tagChipColor, &AppPalette::textPrimary);
    if (id == u"notes") {
        if (!client.notes || client.notes->isEmpty())
            return placeholder();
        ClientCell c = plain(client.notes);
        // Exactly 30 characters stay whole; 31 or more are cut to 30 plus three dots. The tooltip
        // keeps the full note.
        if (c.text.size() > 30)
            c.text = c.text.left(30) + QStringLiteral("...");
        c.tooltip = *client.notes;
        return c;
    }
    // Stored column lists are read back without checking their ids, so an unknown id can get here.
    return placeholder();
}

} // namespace corvana
