/*
 * Declares a wrapping layout whose height depends on its width, so a parent layout has to ask
 * heightForWidth for the real height.
 */
#pragma once

#include <QLayout>
#include <QList>

namespace corvana {

// Lays chips out left to right, wrapping onto further lines at the width.
class ChipFlowLayout : public QLayout
{
public:
    explicit ChipFlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~ChipFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    // Gives null for an index out of range, which is how Qt's loops over a layout find the end.
    [[nodiscard]] QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override { return minimumSize(); }
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Returns the height needed, margins included; items move only when `apply` is true.
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};

} // namespace corvana
