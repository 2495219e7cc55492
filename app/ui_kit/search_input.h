#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

namespace corvana {

class IconButton;

// A pill-shaped one-line search field with a clear button while it holds text.
class SearchInput : public QWidget
{
    Q_OBJECT
public:
    SearchInput(QString hint, int height = 36, std::function<void(const QString &)> onChanged = {},
                bool autofocus = false, QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    [[nodiscard]] QLineEdit *lineEdit() const { return m_edit; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }
    [[nodiscard]] bool isFocused() const { return m_focused; }
    void clear();

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyTheme();
    void onEdited(const QString &text);

    QLineEdit *m_edit;
    IconButton *m_clear;
    std::function<void(const QString &)> m_onChanged;
    bool m_focused = false;
    bool m_autofocus;
};

} // namespace corvana
