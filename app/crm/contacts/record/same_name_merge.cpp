/*
 * Works out the Chinese notes that report how a save met an already stored contact of the same
 * name, and holds the field rules behind them. Optional text fields are addressed by string key,
 * and contactField() turns a key into a Contact member, so comparisons loop over keys or label
 * tables. sameNameConflictNote() first takes the fill count from sameNameContactMerge(), then
 * appends the labels found by differingContactLabels(). No function here changes a contact; the
 * only lasting state is constant tables.
 */
#include "app/crm/contacts/record/same_name_merge.h"

#include <algorithm>

namespace corvana {

namespace {

bool hasMergeText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// Unset, empty and whitespace-only values all come out empty, so callers need a single isEmpty()
// test.
QString trimmed(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

} // namespace

// Each key must also be in contactField()'s table: a key known only here would read as unset on
// both sides and never be counted as filled.
const QStringList &mergeableContactFields()
{
    static const QStringList keys{QStringLiteral("nickname"), QStringLiteral("gender"), QStringLiteral("department"),
                                  QStringLiteral("position"), QStringLiteral("phone"),  QStringLiteral("email"),
                                  QStringLiteral("wechat"),   QStringLiteral("address"), QStringLiteral("notes")};
    return keys;
}

std::optional<QString> contactField(const Contact &c, const QString &key)
{
    static const QList<QPair<QString, std::optional<QString> Contact::*>> fields{
        {QStringLiteral("nickname"), &Contact::nickname}, {QStringLiteral("gender"), &Contact::gender},
        {QStringLiteral("department"), &Contact::department}, {QStringLiteral("position"), &Contact::position},
        {QStringLiteral("phone"), &Contact::phone},       {QStringLiteral("email"), &Contact::email},
        {QStringLiteral("wechat"), &Contact::wechat},     {QStringLiteral("address"), &Contact::address},
        {QStringLiteral("notes"), &Contact::notes},
    };
    for (const auto &[name, member] : fields)
        if (name == key)
            return c.*member;
    // An unknown key, "name" included, looks the same as an unset field.
    return std::nullopt;
}

// nullopt means "leave the stored value alone". Stored "" with incoming "138" gives "138"; stored
// "139" with incoming "138" gives nullopt.
std::optional<QString> fillIfEmpty(const std::optional<QString> &stored, const std::optional<QString> &incoming)
{
    if (hasMergeText(incoming) && !hasMergeText(stored))
        return incoming;
    return std::nullopt;
}

// All nine parameters share one type, so swapped arguments still compile and end up under the
// wrong key.
ContactFieldsMap contactFieldsMap(const std::optional<QString> &nickname, const std::optional<QString> &gender,
                                  const std::optional<QString> &department, const std::optional<QString> &position,
                                  const std::optional<QString> &phone, const std::optional<QString> &email,
                                  const std::optional<QString> &wechat, const std::optional<QString> &address,
                                  const std::optional<QString> &notes)
{
    return {{QStringLiteral("nickname"), nickname}, {QStringLiteral("gender"), gender},
            {QStringLiteral("department"), department}, {QStringLiteral("position"), position},
            {QStringLiteral("phone"), phone},       {QStringLiteral("email"), email},
            {QStringLiteral("wechat"), wechat},     {QStringLiteral("address"), address},
            {QStringLiteral("notes"), notes}};
}

const ContactLabelTable &clientPageContactLabels()
{
    static const ContactLabelTable labels{
        {QStringLiteral("nickname"), QStringLiteral("昵称")}, {QStringLiteral("gender"), QStringLiteral("性别")},
        {QStringLiteral("department"), QStringLiteral("部门")}, {QStringLiteral("position"), QStringLiteral("职务")},
        {QStringLiteral("phone"), QStringLiteral("电话")},    {QStringLiteral("wechat"), QStringLiteral("微信")},
        {QStringLiteral("email"), QStringLiteral("邮箱")},    {QStringLiteral("address"), QStringLiteral("地址")},
        {QStringLiteral("notes"), QStringLiteral("备注")},
    };
    return labels;
}

const ContactLabelTable &contractDialogContactLabels()
{
    static const ContactLabelTable labels{
        {QStringLiteral("nickname"), QStringLiteral("昵称")}, {QStringLiteral("gender"), QStringLiteral("性别")},
        {QStringLiteral("department"), QStringLiteral("部门")}, {QStringLiteral("position"), QStringLiteral("职位")},
        {QStringLiteral("phone"), QStringLiteral("电话")},    {QStringLiteral("email"), QStringLiteral("邮箱")},
        {QStringLiteral("wechat"), QStringLiteral("微信")},   {QStringLiteral("address"), QStringLiteral("地址")},
        {QStringLiteral("notes"), QStringLiteral("备注")},
    };
    return labels;
}

// Without nickname, gender and address here, typed values for those are never reported when this
// table is used.
const ContactLabelTable &companyDialogContactLabels()
{
    static const ContactLabelTable labels{
        {QStringLiteral("position"), QStringLiteral("职位")}, {QStringLiteral("department"), QStringLiteral("部门")},
        {QStringLiteral("phone"), QStringLiteral("手机")},    {QStringLiteral("email"), QStringLiteral("邮箱")},
        {QStringLiteral("wechat"), QStringLiteral("微信")},   {QStringLiteral("notes"), QStringLiteral("备注")},
    };
    return labels;
}

// `before` has to be read before the save. A list read afterwards would already hold the filled
// values, and the count would be 0.
std::optional<QString> sameNameContactMerge(const std::vector<Contact> &before, const Contact &saved)
{
    const auto earlier = std::find_if(before.begin(), before.end(), [&](const Contact &c) { return c.id == saved.id; });
    if (earlier == before.end())
        return std::nullopt;
    int filled = 0;
    // Counts only fields that went from blank to text. If phone went from unset to "138" and email
    // stayed the same, the count is 1; a value replaced by another is not counted.
    for (const auto &key : mergeableContactFields())
        if (trimmed(contactField(*earlier, key)).isEmpty() && !trimmed(contactField(saved, key)).isEmpty())
            ++filled;
    if (filled == 0)
        return QStringLiteral("已存在同名联系人，信息无变化，未新增");
    return QStringLiteral("已存在同名联系人，已补充 %1 个字段").arg(filled);
}

QStringList differingContactLabels(const Contact &saved, const ContactFieldsMap &typed, const ContactLabelTable &labels)
{
    QStringList differing;
    for (const auto &[key, label] : labels) {
        std::optional<QString> value;
        // Should a key occur twice in `typed`, the last value wins; a key that is absent stays
        // unset and is skipped below.
        for (const auto &[typedKey, typedValue] : typed)
            if (typedKey == key)
                value = typedValue;
        const QString entered = trimmed(value);
        if (entered.isEmpty())
            continue;
        const auto stored = contactField(saved, key);
        // Both sides are trimmed, so stored " 138 " matches typed "138". Testing `stored` first
        // keeps the dereference valid.
        if (!stored || stored->trimmed() != entered)
            differing.append(label);
    }
    return differing;
}

// A new contact yields no note at all, so differences are looked for only after a merge was found.
std::optional<QString> sameNameConflictNote(const std::vector<Contact> &before, const Contact &saved,
                                            const ContactFieldsMap &typed, const ContactLabelTable &labels)
{
    auto note = sameNameContactMerge(before, saved);
    if (!note)
        return std::nullopt;
    const QStringList differing = differingContactLabels(saved, typed, labels);
    if (differing.isEmpty())
        return note;
    // Two filled fields plus differing 电话 and 邮箱 give "已存在同名联系人，已补充 2 个字段；你填的电话、邮箱与已有记录不同，未保存".
    return *note + QStringLiteral("；你填的") + differing.join(QStringLiteral("、")) + QStringLiteral("与已有记录不同，未保存");
}

} // namespace corvana
