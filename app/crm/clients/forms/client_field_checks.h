#pragma once

#include "app/ui_kit/form_text_field.h"
#include "app/ui_kit/warned_text_field.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace corvana {

// The address inside the website warning; the company dialog's website hint too.
inline const QString kWebsiteExample = QStringLiteral("https://www.example.com");

// Soft checks: their warnings show under a field and never stop a save.
[[nodiscard]] bool isPlausibleWebsite(const QString &text);
[[nodiscard]] std::optional<QString> websiteSoftWarning(const QString &text);
// Spaces, hyphens, brackets and plus signs are ignored, and so is a trailing
// extension (转, 分机, ext or ext. and digits); 5 to 20 ASCII digits must remain.
[[nodiscard]] bool isPlausiblePhone(const QString &text);
[[nodiscard]] std::optional<QString> phoneSoftWarning(const QString &text);

// The longest client, contact or deal name a form saves. A pasted page stops
// at the form's check with a word, not at the input's silent cut.
inline constexpr int kNameMaxLength = 200;
// "<field>不能超过 200 个字符（当前 n 个）" for a longer name; none otherwise.
[[nodiscard]] std::optional<QString> nameLengthError(const QString &field, const QString &name);

// The sizes the client forms offer, "1-10人" … "5000人以上".
[[nodiscard]] const QStringList &companySizeBuckets();
// The buckets, with a current size that is none of them (exact comparison) in front.
[[nodiscard]] QStringList companySizeOptions(const std::optional<QString> &currentSize);

struct LabeledFieldOptions
{
    QString text{};
    QString hint{};
    QString error{};
    FormTextField::Validator validator{};
    int maxLines = 1;
    std::function<void(const QString &)> onChanged{};
};

// A form field as the client forms lay it out: the label (12 px, 600, the
// secondary text colour) drawn here, and 4 px below it the design system's text
// input without a label of its own.
struct LabeledField
{
    QWidget *widget = nullptr;
    FormTextField *input = nullptr;
    // Set by buildWarnedLabeledField only.
    WarnedTextField *warned = nullptr;
};

[[nodiscard]] LabeledField buildLabeledField(QWidget *parent, const QString &label, LabeledFieldOptions options = {});
// The same field with the soft-warning line of `check` under its input.
[[nodiscard]] LabeledField buildWarnedLabeledField(QWidget *parent, const QString &label, LabeledFieldOptions options,
                                                   std::function<std::optional<QString>(const QString &)> check);

} // namespace corvana
