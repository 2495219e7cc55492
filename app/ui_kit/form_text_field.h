#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;

namespace corvana {

class StyledLabel;

// The labelled text field of every form: label, filled input with a bottom
// border (danger on error, accent on focus), error or help line below. It owns
// its editor; a validator switches it to form-validation mode (validate()).
class FormTextField : public QWidget
{
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString &)>;

    struct Options
    {
        QString label{};
        QString hint{};
        QString helpText{};
        QString error{};
        QString text{};
        bool obscure = false;
        int maxLines = 1;
        // With several lines: the editor grows with its text from this many up to maxLines.
        int minLines = 0;
        std::optional<int> maxLength{};
        // One line only: when not empty, an edit or a paste keeps only these characters.
        QString allowedCharacters{};
        bool showCounter = false;
        bool compact = false;
        bool autofocus = false;
        bool enabled = true;
        bool bare = false;
        Validator validator{};
        QWidget *prefix = nullptr;
        QWidget *suffix = nullptr;
        std::function<void(const QString &)> onChanged{};
        std::function<void(const QString &)> onSubmitted{};
    };

    explicit FormTextField(Options options, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    void setError(const QString &error);
    void setHelpText(const QString &help);
    void setObscure(bool obscure);
    void setSuffix(QWidget *suffix);
    void setEnabledField(bool enabled);

    [[nodiscard]] QString error() const;  // the error shown now (set or from the validator)
    [[nodiscard]] bool isObscure() const { return m_options.obscure; }
    [[nodiscard]] bool isFocused() const { return m_focused; }
    [[nodiscard]] bool isMultiLine() const { return m_plain != nullptr; }
    // The line under the input: error, else help text, else empty.
    [[nodiscard]] QString belowText() const;
    [[nodiscard]] QString counterText() const;
    [[nodiscard]] QColor frameBorderColor() const;
    [[nodiscard]] int frameBorderWidth() const;
    [[nodiscard]] QColor frameFillColor() const;
    [[nodiscard]] QLineEdit *lineEdit() const { return m_line; }
    [[nodiscard]] QPlainTextEdit *plainTextEdit() const { return m_plain; }
    [[nodiscard]] QWidget *editor() const;
    [[nodiscard]] QString labelText() const { return m_options.label; }
    [[nodiscard]] QString hint() const { return m_options.hint; }

    // Form-validation mode: runs the validator and shows its message. True when valid.
    bool validate();

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();
    void fitPlainHeight();
    void refreshBelow();
    void onEdited();

    Options m_options;
    QString m_validationError;
    bool m_focused = false;
    StyledLabel *m_label = nullptr;
    QWidget *m_frame = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    StyledLabel *m_below = nullptr;
    StyledLabel *m_counter = nullptr;
    QHBoxLayout *m_frameLayout = nullptr;
};

} // namespace corvana
