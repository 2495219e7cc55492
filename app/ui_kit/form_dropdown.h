#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"

#include <QIcon>
#include <QPointer>
#include <QVariant>

#include <functional>

namespace corvana {

// One entry of an anchored menu.
struct MenuEntry
{
    QVariant value{};
    QString label{};
    QIcon icon{};
    bool enabled = true;
    bool ticked = false;
    // A fixed colour role for the icon (the text colour otherwise).
    QColor AppPalette::*iconRole = nullptr;
    // A small tag at the row's end, in its role's colour on a 0.15 tint.
    QString tag{};
    QColor AppPalette::*tagRole = nullptr;
};

// A floating list anchored below a widget, over the anchor's window: a
// transparent tap catcher (a tap outside closes) holding the entry rows. It
// takes the keyboard: Up/Down move between enabled entries, Enter or Space
// picks, Escape closes. It closes itself after a pick and tells onClosed once.
class AnchoredMenu : public QWidget
{
    Q_OBJECT
public:
    AnchoredMenu(QWidget *anchor, QList<MenuEntry> entries, std::function<void(const QVariant &)> onPick,
                 std::function<void()> onClosed = {});
    ~AnchoredMenu() override;

    [[nodiscard]] QRect listRect() const { return m_list; }
    [[nodiscard]] QRect rowRect(int index) const;
    [[nodiscard]] const QList<MenuEntry> &entries() const { return m_entries; }
    [[nodiscard]] int currentIndex() const { return m_current; }
    [[nodiscard]] bool isClosing() const { return m_closing; }

    void pickAt(int index);
    // The list's width kept within these bounds (after fitting its labels).
    void setWidthRange(int minimum, int maximum);
    // Hides and deletes the menu (later); onClosed runs once.
    void closeMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void move(int step);
    void ensureVisible(int index);

    QPointer<QWidget> m_anchor;
    QList<MenuEntry> m_entries;
    std::function<void(const QVariant &)> m_onPick;
    std::function<void()> m_onClosed;
    QRect m_list;
    int m_scroll = 0;
    int m_current = -1;
    int m_minWidth = 0;
    int m_maxWidth = 0;
    bool m_closing = false;
};

using DropdownPopup = AnchoredMenu;

// Opens an anchored menu below `anchor`.
AnchoredMenu *showAnchoredMenu(QWidget *anchor, QList<MenuEntry> entries,
                               std::function<void(const QVariant &)> onPick);

// A select control: the closed row shows the chosen item's label (or the
// placeholder, or "请选择..."); a tap, Enter, Space or Alt+Down opens its
// anchored menu. Items are QVariants; an invalid QVariant stands for "nothing".
class FormDropdown : public Clickable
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
        // Items it answers false for are shown but cannot be picked.
        std::function<bool(const QVariant &)> itemEnabled{};
    };

    explicit FormDropdown(Options options, QWidget *parent = nullptr);
    ~FormDropdown() override;

    void setItems(QVariantList items);
    void setValue(const QVariant &value);
    void setEnabledDropdown(bool enabled);
    [[nodiscard]] QVariant value() const { return m_options.value; }
    [[nodiscard]] bool isOpen() const { return m_popup && !m_popup->isClosing(); }
    [[nodiscard]] bool isEnabledDropdown() const { return m_options.enabled; }
    [[nodiscard]] bool isActive() const override { return m_options.enabled; }
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QRect clearIconRect() const;
    [[nodiscard]] AnchoredMenu *popup() const { return isOpen() ? m_popup.data() : nullptr; }
    [[nodiscard]] QString labelFor(const QVariant &item) const;
    [[nodiscard]] const QVariantList &items() const { return m_options.items; }
    // The colours of the shown text and of the arrow now.
    [[nodiscard]] QColor textColor() const;
    [[nodiscard]] QColor arrowColor() const;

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
    void keyPressEvent(QKeyEvent *event) override;

private:
    void report(const QVariant &value);
    void toggle();

    Options m_options;
    QPointer<AnchoredMenu> m_popup;
    bool m_disposing = false;
};

using CorvanaSelect = FormDropdown;

} // namespace corvana
