#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace corvana {

class StyledLabel;

// A compact labelled input of the record forms: the label (12, weight 600),
// 4 below it a filled field with a full 1-pixel border (1.5 in the accent
// while focused), corner radius 6, and 12 of space under the whole. One line
// is a line edit, more lines a plain-text editor; it owns its editor.
class LabeledTextField : public QWidget
{
    Q_OBJECT
public:
    LabeledTextField(QString label, QString hint, int maxLines = 1, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    [[nodiscard]] QString labelText() const;
    [[nodiscard]] QString hint() const { return m_hint; }
    [[nodiscard]] QWidget *editor() const;
    [[nodiscard]] bool isFocused() const { return m_focused; }
    [[nodiscard]] QColor borderColor() const;
    [[nodiscard]] qreal borderWidth() const { return m_focused ? 1.5 : 1.0; }

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyTheme();

    QString m_hint;
    StyledLabel *m_label = nullptr;
    QWidget *m_frame = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    bool m_focused = false;
};

} // namespace corvana
