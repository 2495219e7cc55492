#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace corvana {

class IconButton;

// A text a caller keeps across a field's life (our form of a text controller):
// the field reads and writes it but never owns it, so it stays usable after the field closes.
class TextController : public QObject
{
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText({}); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};

// A pill-shaped one-line search field with a clear button while it holds text.
class SearchInput : public QWidget
{
    Q_OBJECT
public:
    SearchInput(QString hint, int height = 36, std::function<void(const QString &)> onChanged = {},
                bool autofocus = false, QWidget *parent = nullptr);
    // With the caller's controller (not owned); null makes one of its own.
    SearchInput(TextController *controller, QString hint, int height = 36,
                std::function<void(const QString &)> onChanged = {}, bool autofocus = false,
                QWidget *parent = nullptr);
    [[nodiscard]] TextController *controller() const { return m_controller; }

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
    QPointer<TextController> m_controller;
    std::function<void(const QString &)> m_onChanged;
    bool m_focused = false;
    bool m_autofocus;
};

using CorvanaSearchField = SearchInput;

} // namespace corvana
