/*
 * Turns loosely formatted model output into lists, objects and display text. The list readers
 * strip the outer fence, try the text as JSON, try again after repairJsonArrayOfObjects, and only
 * then pick pieces out with regular expressions. improvementText sits on top: it asks for objects
 * first, then for texts, and last for the cleaned raw text, with an empty result as the signal to
 * go on to the next reading. The functions share no changing state; the label table and the
 * compiled expressions are built once and only read afterwards.
 */
#include "app/crm/deals/summary/ai_field_readers.h"

#include <QRegularExpression>

#include <optional>

namespace corvana {

namespace {

// Escaped breaks, tabs and quotes as the model writes them (two characters each).
QString unescape(QString s, const QString &tab)
{
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\t"), tab);
    s.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return s;
}

QString removeFenceMarkers(QString s)
{
    static const QRegularExpression fenceJson(QStringLiteral(R"(```json\s*)"));
    static const QRegularExpression fence(QStringLiteral(R"(```\s*)"));
    // The json marker has to go first: removing the bare backquotes before it would leave the word
    // json in the text. The trailing \s* also takes the line break after the marker.
    s.remove(fenceJson);
    s.remove(fence);
    return s;
}

// Only the fence around the whole text; inner backquotes stay.
QString stripFence(const QString &text)
{
    static const QRegularExpression openJson(QStringLiteral(R"(^```json\s*)"));
    static const QRegularExpression open(QStringLiteral(R"(^```\s*)"));
    static const QRegularExpression close(QStringLiteral(R"(\s*```$)"));
    QString s = text.trimmed();
    s.remove(openJson);
    s.remove(open);
    s.remove(close);
    return s.trimmed();
}

// Null reads as an empty text, a text as itself, anything else as its JSON.
QString valueText(const Json &value)
{
    if (value.is_null())
        return {};
    return json::textOf(value);
}

// Nulls and empty texts are dropped, while a nested object or a number stays as its JSON text.
QStringList nonEmptyTexts(const Json &list)
{
    QStringList out;
    for (const Json &item : list) {
        QString text = valueText(item);
        if (!text.isEmpty())
            out.append(std::move(text));
    }
    return out;
}

// Items that are not objects are skipped, so an array of plain texts gives an empty result here.
// improvementText relies on that to move on to the text reader.
std::vector<Json> nonEmptyObjects(const Json &list)
{
    std::vector<Json> out;
    for (const Json &item : list) {
        if (item.is_object() && !item.empty())
            out.push_back(item);
    }
    return out;
}

std::optional<Json> decode(const QString &text)
{
    return json::parse(text);
}

} // namespace

const AiFieldLabels &improvementLabels()
{
    static const AiFieldLabels labels{
        {QStringLiteral("area"), QStringLiteral("改进领域")},
        {QStringLiteral("current_issue"), QStringLiteral("当前问题")},
        {QStringLiteral("suggestion"), QStringLiteral("改进建议")},
        {QStringLiteral("expected_impact"), QStringLiteral("预期效果")},
        {QStringLiteral("pain_point"), QStringLiteral("痛点")},
        {QStringLiteral("objection"), QStringLiteral("异议")},
        {QStringLiteral("solution"), QStringLiteral("解决方案")},
        {QStringLiteral("strategy"), QStringLiteral("策略")},
        {QStringLiteral("practice"), QStringLiteral("实践")},
        {QStringLiteral("action"), QStringLiteral("动作")},
        {QStringLiteral("result"), QStringLiteral("结果")},
        {QStringLiteral("reason"), QStringLiteral("原因")},
        {QStringLiteral("factor"), QStringLiteral("因素")},
        {QStringLiteral("competitor"), QStringLiteral("竞争对手")},
        {QStringLiteral("advantage"), QStringLiteral("优势")},
        {QStringLiteral("disadvantage"), QStringLiteral("劣势")},
    };
    return labels;
}

QString cleanAiText(const QString &text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression manyBreaks(QStringLiteral("\n{3,}"));
    static const QRegularExpression manySpaces(QStringLiteral(" {2,}"));
    // Unescaping comes before squeezing, because escaped breaks count only once they are real.
    // Three escaped breaks in a row become three real ones and then two, which leaves one blank
    // line; a tab becomes a space and joins the run of spaces around it.
    QString s = unescape(removeFenceMarkers(text), QStringLiteral(" "));
    s.replace(manyBreaks, QStringLiteral("\n\n"));
    s.replace(manySpaces, QStringLiteral(" "));
    return s.trimmed();
}

QStringList parseAiStringList(const QString &text)
{
    if (text.isEmpty())
        return {};
    // No fence is stripped here, so a fenced array fails to decode and gives an empty list.
    const auto decoded = decode(text);
    if (!decoded || !decoded->is_array())
        return {};
    return nonEmptyTexts(*decoded);
}

QStringList parseAiFencedStringList(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QString s = stripFence(text);
    // A bare fence holds nothing; an empty bullet would show instead.
    if (s.isEmpty())
        return {};
    // Valid JSON that is no array, such as a single object, is kept whole as one item.
    if (const auto decoded = decode(s))
        return decoded->is_array() ? nonEmptyTexts(*decoded) : QStringList{s};
    const QString repaired = repairJsonArrayOfObjects(s);
    if (const auto decoded = decode(repaired))
        return decoded->is_array() ? nonEmptyTexts(*decoded) : QStringList{repaired};
    // Reached when even the repaired text does not decode, for example an array cut off before its
    // bracket: ["a", "b" still gives a and b.
    if (s.startsWith(QLatin1Char('['))) {
        static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
        QStringList out;
        bool matched = false;
        for (auto it = quoted.globalMatch(s); it.hasNext();) {
            matched = true;
            const QString inner = it.next().captured(1);
            if (!inner.isEmpty())
                out.append(inner);
        }
        // Once a quoted run was found the list is final, even if all the runs were empty. Without
        // one, the text falls through and becomes a single item.
        if (matched)
            return out;
    }
    return {s};
}

std::vector<Json> parseAiObjectList(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QString s = stripFence(text);
    // A plain sentence or a single object outside an array ends here, so the loose extraction
    // below runs only on text that opens like an array.
    if (!s.startsWith(QLatin1Char('[')))
        return {};
    if (const auto decoded = decode(s))
        return decoded->is_array() ? nonEmptyObjects(*decoded) : std::vector<Json>{};
    if (const auto decoded = decode(repairJsonArrayOfObjects(s)))
        return decoded->is_array() ? nonEmptyObjects(*decoded) : std::vector<Json>{};
    return extractLooseJsonObjects(s);
}

QString repairJsonArrayOfObjects(const QString &text)
{
    if (!text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return text;
    // The second quoted run is only looked at, not consumed, so it can be the left side of the
    // next match. ["a" "b" "c"] becomes ["a", "b", "c"] in one pass, and a comma missing between a
    // value and the next key is filled in the same way.
    static const QRegularExpression adjacent(QStringLiteral(R"re("([^"]*)"(?=\s*"([^"]*)"))re"));
    QString s = text;
    s.replace(adjacent, QStringLiteral("\"\\1\","));
    s.replace(QStringLiteral("}{"), QStringLiteral("},{"));
    return s;
}

std::vector<Json> extractLooseJsonObjects(const QString &text)
{
    // Matches innermost braces only: for an object that holds another, the inner one is read and
    // the fields around it are lost.
    static const QRegularExpression braces(QStringLiteral(R"(\{[^{}]*\})"));
    // The value is either a quoted run or a bare word that ends at a comma, a brace or white
    // space. {"area":"x" "n":5} gives area as x and n as the text 5; the missing comma does not
    // matter.
    static const QRegularExpression pair(QStringLiteral(R"X("([^"]+)"\s*:\s*(?:"([^"]*)"|([^,}\s]+)))X"));
    std::vector<Json> out;
    for (auto objects = braces.globalMatch(text); objects.hasNext();) {
        const QString body = objects.next().captured(0);
        Json map = Json::object();
        for (auto pairs = pair.globalMatch(body); pairs.hasNext();) {
            const auto m = pairs.next();
            // Group 2 can match and still be empty, so the test is whether it took part, not
            // whether it holds text.
            const QString value = m.hasCaptured(2) ? m.captured(2) : m.captured(3);
            // A repeated key keeps its last value.
            map[json::toStd(m.captured(1))] = json::toStd(value);
        }
        if (!map.empty())
            out.push_back(std::move(map));
    }
    return out;
}

QString cleanImprovementRaw(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The minimum size of 4 keeps the opening and closing pairs from sharing a quote, as they
    // would in the three characters ["]. For ["加强跟进"], 8 characters long, mid(2, 4) leaves the
    // four inside. A comma may separate several items, so such a text keeps its brackets.
    QString s = unescape(removeFenceMarkers(text.trimmed()), QStringLiteral("  "));
    // A one-item array left as it was written: ["…"] shows its text.
    if (s.size() >= 4 && s.startsWith(QStringLiteral("[\"")) && s.endsWith(QStringLiteral("\"]"))
        && !s.contains(QLatin1Char(',')))
        s = s.mid(2, s.size() - 4);
    return s.trimmed();
}

QString improvementText(const QString &text)
{
    const auto objects = parseAiObjectList(text);
    if (!objects.empty()) {
        const auto &all = improvementLabels();
        // Takes the first four rows, area to expected_impact, so those must stay at the head of
        // the table. Other keys still get their label through the fallback in
        // formatImprovementObjects.
        return formatImprovementObjects(objects, AiFieldLabels(all.begin(), all.begin() + 4));
    }
    const QStringList items = parseAiFencedStringList(text);
    if (items.isEmpty())
        return cleanImprovementRaw(text);
    QStringList bullets;
    for (const QString &item : items)
        bullets.append(QStringLiteral("• ") + item);
    return bullets.join(QLatin1Char('\n'));
}

// Fields follow the key order of each object, not the order of the labels.
QString formatImprovementObjects(const std::vector<Json> &objects, const AiFieldLabels &labels)
{
    auto labelOf = [&labels](const QString &key) {
        // The caller's table is searched first and so wins over the general one; a key found in
        // neither is shown as it is.
        for (const auto *table : {&labels, &improvementLabels()}) {
            for (const auto &[k, label] : *table) {
                if (k == key)
                    return label;
            }
        }
        return key;
    };
    QString out;
    bool firstObject = true;
    for (const Json &object : objects) {
        if (!firstObject)
            out += QLatin1Char('\n');
        firstObject = false;
        out += QStringLiteral("• ");
        bool firstEntry = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString value = valueText(it.value());
            const QString label = labelOf(json::toQString(it.key()));
            // The first field shares the bullet's line and is written even when its value is
            // empty, so no bullet stands alone. Later fields with an empty value are left out.
            if (firstEntry)
                out += label + QStringLiteral("：") + value;
            else if (!value.isEmpty())
                out += QStringLiteral("\n  ") + label + QStringLiteral("：") + value;
            firstEntry = false;
        }
    }
    return out;
}

} // namespace corvana
