#pragma once

#include "app/ui_kit/form_text_field.h"

namespace corvana {

class IconButton;

// The API-key field of provider settings: hidden by default, with an eye button.
// An empty field while a key is stored means "keep the stored key"; the saving
// screen applies that rule.
class ApiKeyField : public FormTextField
{
    Q_OBJECT
public:
    ApiKeyField(bool hasStoredKey, std::function<void(const QString &)> onChanged = {},
                QString keyPrefixHint = QStringLiteral("sk-..."), QWidget *parent = nullptr);

    [[nodiscard]] bool isObscured() const { return isObscure(); }
    [[nodiscard]] IconButton *toggleButton() const { return m_toggle; }
    void toggleObscured();

private:
    IconButton *m_toggle = nullptr;
};

} // namespace corvana
