#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

class FormTextField;
class StyledLabel;

// A field with a live warning line 4 px under it: the check runs on the current
// text at once and again on every edit and cursor move; it never blocks a form.
class WarnedTextField : public QWidget
{
    Q_OBJECT
public:
    using Check = std::function<std::optional<QString>(const QString &)>;

    WarnedTextField(FormTextField *field, Check check, QWidget *parent = nullptr);

    [[nodiscard]] FormTextField *field() const { return m_field; }
    // The warning shown now (empty when none).
    [[nodiscard]] QString warning() const;
    [[nodiscard]] QWidget *warningRow() const { return m_row; }

private:
    void recheck();

    FormTextField *m_field;
    Check m_check;
    QWidget *m_row;
    StyledLabel *m_message;
};

using SoftWarningLine = WarnedTextField;

} // namespace corvana
