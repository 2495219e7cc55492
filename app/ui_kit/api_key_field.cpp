/*
 * Builds a form text field for a secret with a show/hide button as its suffix. The free function
 * fills the base class options before construction, and later presses go through toggleObscured,
 * which keeps text, glyph and accessible name in step.
 */
#include "app/ui_kit/api_key_field.h"

#include "app/ui_kit/icon_button.h"

namespace corvana {

namespace {
FormTextField::Options keyOptions(bool hasStoredKey, std::function<void(const QString &)> onChanged,
                                  const QString &prefixHint)
{
    FormTextField::Options o;
    o.label = hasStoredKey ? QStringLiteral("API Key（留空保持不变）") : QStringLiteral("API Key");
    o.hint = hasStoredKey ? QStringLiteral("••••••••") : prefixHint;
    o.obscure = true;
    o.onChanged = std::move(onChanged);
    return o;
}
} // namespace

ApiKeyField::ApiKeyField(bool hasStoredKey, std::function<void(const QString &)> onChanged, QString keyPrefixHint,
                         QWidget *parent)
    : FormTextField(keyOptions(hasStoredKey, std::move(onChanged), keyPrefixHint), parent)
{
    // Glyph and name are set by hand for the hidden state that keyOptions starts with, since
    // toggleObscured has not run yet.
    m_toggle = new IconButton(Glyph::eye, 18, &AppPalette::textTertiary);
    m_toggle->setAccessibleName(QStringLiteral("显示"));
    m_toggle->setOnTap([this] { toggleObscured(); });
    setSuffix(m_toggle);
}

void ApiKeyField::toggleObscured()
{
    // Flip first: the glyph and name below read the new state.
    setObscure(!isObscure());
    // Open eye while hidden, crossed-out eye while shown.
    m_toggle->setGlyph(isObscure() ? Glyph::eye : Glyph::eyeOff);
    m_toggle->setAccessibleName(isObscure() ? QStringLiteral("显示") : QStringLiteral("隐藏"));
}

} // namespace corvana

#include "moc_api_key_field.cpp"
