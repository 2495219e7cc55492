#pragma once

#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/corvana_card.h"
#include "app/ui_kit/glyph_icons.h"

#include <QDate>
#include <QTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPainter;
class QScrollArea;

namespace corvana {

class StyledLabel;
class ToggleSwitch;

// A glyph of a fixed size in a palette role, optionally faded; it takes no clicks.
class GlyphTile : public QWidget
{
    Q_OBJECT
public:
    GlyphTile(Glyph glyph, int size, QColor AppPalette::*role, QWidget *parent = nullptr);
    void setOpacity(double opacity);
    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    Glyph m_glyph;
    QColor AppPalette::*m_role;
    double m_opacity = 1;
};

// A page's header row: the section title (20, 600) with its actions at the end.
class PageHeader : public QWidget
{
    Q_OBJECT
public:
    PageHeader(QString title, QList<QWidget *> trailing = {}, QWidget *parent = nullptr);
    [[nodiscard]] StyledLabel *titleLabel() const { return m_title; }

private:
    StyledLabel *m_title;
};

// A settings-style row: icon, title over subtitle; the row runs onTap.
class OptionTile : public CorvanaListTile
{
    Q_OBJECT
public:
    OptionTile(Glyph icon, QString title, QString subtitle = {}, std::function<void()> onTap = {},
               QWidget *parent = nullptr);
};

// A label with a switch at the end; without an action the switch is disabled.
class LabeledSwitchRow : public QWidget
{
    Q_OBJECT
public:
    LabeledSwitchRow(QString label, bool value, std::function<void(bool)> onChanged = {},
                     QWidget *parent = nullptr);
    [[nodiscard]] ToggleSwitch *toggle() const { return m_switch; }

private:
    ToggleSwitch *m_switch;
};

// Grey placeholder rows shown while a list loads.
class SkeletonRows : public QWidget
{
    Q_OBJECT
public:
    explicit SkeletonRows(int rows, QWidget *parent = nullptr);
    [[nodiscard]] int rows() const { return m_rows; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    enum class Look { rows, cards };
    SkeletonRows(int rows, Look look, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCards(QPainter &painter);

    int m_rows;
    Look m_look = Look::rows;
};

// The placeholder of a block of cards while it loads: always three bordered
// cards (a circle and a short bar, then a full and a short bar), inset 12 by 8.
class SkeletonList : public SkeletonRows
{
    Q_OBJECT
public:
    static constexpr int cardCount = 3;
    static constexpr int cardHeight = 92;
    explicit SkeletonList(QWidget *parent = nullptr);
};

// A month calendar in a dialog frame (Chinese, weeks from Monday); days outside
// first..last cannot be picked. Answers the picked date, or nothing when cancelled.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget *context, QDate initial, QDate first, QDate last);

// Hour and minute in a dialog frame (hours by 1, minutes by 5); the picked time
// (seconds zero), or nothing when cancelled.
QCoro::Task<std::optional<QTime>> showTimePicker(QWidget *context, int hour, int minute);

// A label (12, weight 600) over its field, 6 apart: a form dialog's row.
[[nodiscard]] QWidget *labelledField(const QString &label, QWidget *field, QWidget *parent);

// A frameless scroll area that scrolls only vertically and sizes its widget to its width.
QScrollArea *verticalScrollArea(QWidget *parent = nullptr);
// The same around `content`, with no fill of its own: the surface below shows through.
QScrollArea *seeThroughScrollArea(QWidget *content, QWidget *parent = nullptr);

} // namespace corvana
