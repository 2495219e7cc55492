#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace corvana {

class DropdownPopup;

// A select control: the closed row shows the chosen item's label (or the
// placeholder); a tap opens a floating list anchored below it over the window.
// Items are QVariants; an invalid QVariant stands for "nothing".
class FormDropdown : public QWidget
{
    Q_OBJECT
public:
    using LabelOf = std::function<QString(const QVariant &)>;

    struct Options
    {
        QVariantList items{};
        QVariant value{};
        LabelOf labelOf{};
        QString placeholder = QStringLiteral("请选择...");
        std::function<void(const QVariant &)> onChanged{};
        bool clearable = false;
        bool enabled = true;
    };

    explicit FormDropdown(Options options, QWidget *parent = nullptr);
    ~FormDropdown() override;

    void setItems(QVariantList items);
    void setValue(const QVariant &value);
    void setEnabledDropdown(bool enabled);
    [[nodiscard]] QVariant value() const { return m_options.value; }
    [[nodiscard]] bool isOpen() const { return m_popup != nullptr; }
    [[nodiscard]] bool isEnabledDropdown() const { return m_options.enabled; }
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QRect clearIconRect() const;
    [[nodiscard]] DropdownPopup *popup() const { return m_popup; }
    [[nodiscard]] QString labelFor(const QVariant &item) const;
    [[nodiscard]] const QVariantList &items() const { return m_options.items; }

    void open();
    void close();
    // From the list: reports the item, then closes.
    void pick(const QVariant &item);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    void changed(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void report(const QVariant &value);

    Options m_options;
    QPointer<DropdownPopup> m_popup;
    bool m_disposing = false;
};

// The floating list: a transparent tap catcher over the window (a tap outside
// closes) holding the option rows.
class DropdownPopup : public QWidget
{
    Q_OBJECT
public:
    DropdownPopup(FormDropdown *owner, QWidget *window);

    [[nodiscard]] QRect listRect() const { return m_list; }
    [[nodiscard]] QRect rowRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    FormDropdown *m_owner;
    QRect m_list;
    int m_scroll = 0;
};

} // namespace corvana
