#pragma once

#include "app/ui_kit/design_enums.h"

#include <QIcon>
#include <QWidget>

class QPainter;

namespace corvana {

struct AppPalette;

// A 24-pixel label pill in the colour of its kind.
class StatusBadge : public QWidget
{
    Q_OBJECT
public:
    StatusBadge(QString label, CorvanaBadgeType kind, CorvanaBadgeVariant variant = CorvanaBadgeVariant::subtle,
                QWidget *parent = nullptr);

    [[nodiscard]] static QColor kindColor(const AppPalette &palette, CorvanaBadgeType kind);
    // The pill drawn into `rect`, for rows that paint their own badge.
    static void paintPill(QPainter &painter, const QRectF &rect, const QString &label, CorvanaBadgeType kind,
                          CorvanaBadgeVariant variant, const AppPalette &palette);
    [[nodiscard]] static QSize pillSize(const QString &label);
    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QColor textColor() const;
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    CorvanaBadgeType m_kind;
    CorvanaBadgeVariant m_variant;
};

// Icon, small label and a large value on a hover-grey block.
class StatTile : public QWidget
{
    Q_OBJECT
public:
    StatTile(QIcon icon, QString label, QString value, QWidget *parent = nullptr);

    void setValue(const QString &value);
    [[nodiscard]] QString value() const { return m_value; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    QString m_label;
    QString m_value;
};

// A full-width 0.5-pixel rule in borderStrong.
class HairlineRule : public QWidget
{
    Q_OBJECT
public:
    explicit HairlineRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A 1-pixel line in the border colour, across (horizontal) or along (vertical) its box.
class DividerLine : public QWidget
{
    Q_OBJECT
public:
    explicit DividerLine(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    [[nodiscard]] Qt::Orientation orientation() const { return m_orientation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
};

} // namespace corvana
