#pragma once

#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/hour_minute_picker.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLayout;
class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class StyledLabel;
class ToggleSwitch;

// Empties `layout`; its widgets are hidden and deleted later (the page rebuilds its cards).
void clearLayout(QLayout *layout);

// The thin line between rows of a card.
[[nodiscard]] QWidget *dividerLine(QWidget *parent = nullptr);

// A palette-coloured glyph of a fixed size.
class GlyphView : public QWidget
{
    Q_OBJECT
public:
    GlyphView(Glyph glyph, int size, bool warning = false, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }
    [[nodiscard]] Glyph glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Glyph m_glyph;
    int m_size;
    bool m_warning;
};

// A card's header: icon, title and widgets at the right end.
class CardHeader : public QWidget
{
    Q_OBJECT
public:
    CardHeader(Glyph glyph, const QString &title, QList<QWidget *> trailing = {}, QWidget *parent = nullptr);
};

// The framed, rounded settings card; `body()` takes the rows.
class SettingsCard : public QWidget
{
    Q_OBJECT
public:
    SettingsCard(Glyph glyph, const QString &title, QWidget *parent = nullptr);
    [[nodiscard]] QVBoxLayout *body() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Icon, label, and a value text at the end (more widgets may follow it).
class InfoRow : public QWidget
{
    Q_OBJECT
public:
    InfoRow(Glyph glyph, const QString &label, const QString &value, QWidget *parent = nullptr);
    void addTrailing(QWidget *widget);
    [[nodiscard]] QString valueText() const;

private:
    QHBoxLayout *m_row;
    StyledLabel *m_value;
};

// A small line with an icon, in the warning colour when `warning`.
class NoteLine : public QWidget
{
    Q_OBJECT
public:
    NoteLine(Glyph glyph, const QString &text, bool warning, QWidget *parent = nullptr);
    [[nodiscard]] QString text() const;

private:
    StyledLabel *m_label;
};

// Icon, title, grey line and a switch; while the value is unknown a dimmed
// placeholder of the switch's size (named `placeholderKey`) stands in.
class SwitchRow : public QWidget
{
    Q_OBJECT
public:
    SwitchRow(Glyph glyph, const QString &title, const QString &subtitle, std::optional<bool> value,
              std::function<void(bool)> onChanged, const QString &placeholderKey = {}, QWidget *parent = nullptr);
    [[nodiscard]] ToggleSwitch *toggle() const { return m_switch; }

private:
    ToggleSwitch *m_switch = nullptr;
};

// One tappable row: icon, title, grey line and a trailing widget.
class EntryRow : public QWidget
{
    Q_OBJECT
public:
    EntryRow(Glyph glyph, const QString &title, const QString &subtitle, QWidget *trailing,
             std::function<void()> onTap = {}, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace corvana
