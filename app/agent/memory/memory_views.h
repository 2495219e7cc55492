#pragma once

#include "app/ui_kit/clickable.h"

#include <QString>

namespace corvana {

// A memory screen's choice chip: chosen, a 10 % accent fill, an accent
// border and semi-bold accent text; otherwise plain muted text, with a
// neutral border when `outlined`.
class MemoryChip : public Clickable
{
    Q_OBJECT
public:
    MemoryChip(QString label, bool chosen, bool outlined, std::function<void()> onTap, QWidget *parent = nullptr);

    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const { return m_chosen; }
    [[nodiscard]] const QString &label() const { return m_label; }
    [[nodiscard]] QColor textColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    bool m_chosen;
    bool m_outlined;
};

// "87%" for 0.875: the confidence times 100, cut to a whole number.
[[nodiscard]] QString memoryConfidenceText(double confidence);

} // namespace corvana
