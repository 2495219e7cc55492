#pragma once

#include "app/crm/deals/summary/sales_summary.h"

#include <QWidget>

#include <functional>

namespace corvana {

class StyledLabel;
class TextButton;

// The summary control of a won or lost deal's header. It keeps no state: it
// draws what it is given and reports taps. Generating: an inert "生成中..."
// chip; a finished review of the deal: "查看总结"; else "AI总结", which starts one.
class SalesSummaryButton : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { generating, view, generate };

    struct Inputs
    {
        QList<SalesSummary> summaries{};
        QString stage;
        QString dealId;
        bool generating = false;
    };

    SalesSummaryButton(std::function<void()> onView, std::function<void()> onGenerate, QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] QString label() const;
    // The shared review's hint, empty otherwise.
    [[nodiscard]] QString hint() const;
    [[nodiscard]] TextButton *button() const { return m_button; }
    [[nodiscard]] QWidget *chip() const { return m_chip; }

private:
    std::function<void()> m_onView;
    std::function<void()> m_onGenerate;
    Mode m_mode = Mode::generate;
    TextButton *m_button = nullptr;
    QWidget *m_chip = nullptr;
};

} // namespace corvana
