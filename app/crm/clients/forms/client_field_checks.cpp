/*
 * Checks what a user types into the client forms and builds the captioned inputs that show the
 * results. The website and phone checks trim the text, match it against patterns built once, and
 * turn a mismatch into a warning text, while blank input gives no warning. The field builders wrap
 * a text input in a captioned column, and the warned variant reuses the plain one and slips the
 * warning widget around its input.
 */
#include "app/crm/clients/forms/client_field_checks.h"

#include "app/core/ecma_regex.h"
#include "app/crm/clients/forms/client_form_widgets.h"
#include "app/crm/clients/forms/text_patterns.h"
#include "app/ui_kit/styled_label.h"

#include <QRegularExpression>
#include <QVBoxLayout>

namespace corvana {

namespace {

// The patterns spell out their classes: `\d` is [0-9] only and white space is
// the shared class, whatever QRegularExpression would take them for.
QString ws()
{
    return whiteSpaceClassMembers();
}

const QRegularExpression &websitePattern()
{
    // Scheme, port and path are optional, but a dot and a final label of two or more letters are
    // required: "example.com:8080/a" matches, "localhost" does not. \z is used because $ would
    // also match before a final line break.
    static const QRegularExpression pattern(
        QStringLiteral("^(https?://)?([^%1./:?#]+\\.)+[a-z]{2,}(:[0-9]{1,5})?([/?#][^%1]*)?\\z").arg(ws()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &phoneStripPattern()
{
    // The hyphen is escaped so that it cannot form a range with the white-space members in front
    // of it.
    static const QRegularExpression pattern(QStringLiteral("[%1\\-()+（）＋]").arg(ws()));
    return pattern;
}

const QRegularExpression &phoneExtensionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(转|分机|ext\\.?)[0-9]+\\z"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &phoneDigitsPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{5,20}\\z"));
    return pattern;
}

} // namespace

bool isPlausibleWebsite(const QString &text)
{
    return websitePattern().match(trimWhiteSpace(text)).hasMatch();
}

std::optional<QString> websiteSoftWarning(const QString &text)
{
    if (trimWhiteSpace(text).isEmpty() || isPlausibleWebsite(text))
        return std::nullopt;
    return QStringLiteral("看起来不像网址（如 ") + kWebsiteExample + QStringLiteral("）；不修改也能保存");
}

std::optional<QString> nameLengthError(const QString &field, const QString &name)
{
    // size() counts UTF-16 units, so an emoji outside the basic plane counts as two. The name is
    // measured untrimmed; 200 passes and 201 gives the error.
    if (name.size() <= kNameMaxLength)
        return std::nullopt;
    return field + QStringLiteral("不能超过 %1 个字符（当前 %2 个）").arg(kNameMaxLength).arg(name.size());
}

bool isPlausiblePhone(const QString &text)
{
    QString digits = trimWhiteSpace(text);
    // Stripping comes first so that the extension pattern, which allows no space before its
    // digits, can match. "+86 (10) 1234-5678 转 801" becomes "861012345678转801", then
    // "861012345678", whose 12 digits pass.
    digits.remove(phoneStripPattern());
    digits.remove(phoneExtensionPattern());
    return phoneDigitsPattern().match(digits).hasMatch();
}

std::optional<QString> phoneSoftWarning(const QString &text)
{
    if (trimWhiteSpace(text).isEmpty() || isPlausiblePhone(text))
        return std::nullopt;
    return QStringLiteral("看起来不像电话号码（手机或座机，可带分机）；不修改也能保存");
}

const QStringList &companySizeBuckets()
{
    static const QStringList buckets = {QStringLiteral("1-10人"),     QStringLiteral("11-50人"),
                                        QStringLiteral("51-100人"),   QStringLiteral("101-500人"),
                                        QStringLiteral("501-1000人"), QStringLiteral("1001-5000人"),
                                        QStringLiteral("5000人以上")};
    return buckets;
}

QStringList companySizeOptions(const std::optional<QString> &currentSize)
{
    QStringList options = companySizeBuckets();
    // A stored size outside the buckets stays selectable: "20人" gives eight options with "20人"
    // first. The list is a copy, so the shared buckets do not change.
    if (currentSize && !currentSize->isEmpty() && !options.contains(*currentSize))
        options.prepend(*currentSize);
    return options;
}

LabeledField buildLabeledField(QWidget *parent, const QString &label, LabeledFieldOptions options)
{
    auto *column = new QWidget(parent);
    QVBoxLayout *layout = captionedColumn(column, label);
    FormTextField::Options input;
    input.text = std::move(options.text);
    input.hint = std::move(options.hint);
    input.error = std::move(options.error);
    input.validator = std::move(options.validator);
    input.maxLines = options.maxLines;
    input.onChanged = std::move(options.onChanged);
    auto *field = new FormTextField(std::move(input), column);
    // The caption is a separate widget, so the editor needs the label as its own accessible name.
    field->editor()->setAccessibleName(label);
    layout->addWidget(field);
    return {column, field};
}

LabeledField buildWarnedLabeledField(QWidget *parent, const QString &label, LabeledFieldOptions options,
                                     std::function<std::optional<QString>(const QString &)> check)
{
    LabeledField built = buildLabeledField(parent, label, std::move(options));
    auto *layout = built.widget->layout();
    // The input leaves the column's layout before the warning widget takes it over, so it is not
    // laid out twice; built.input still points to the same field.
    layout->removeWidget(built.input);
    built.warned = new WarnedTextField(built.input, std::move(check), built.widget);
    layout->addWidget(built.warned);
    return built;
}

} // namespace corvana
