#pragma once

#include "app/agent/partners/partner.h"
#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;

// One row of a text bar chart, painted: the name (at most 96 wide), a 6-high
// bar filled to value ÷ max, and the value's text in a 40-wide column.
class ChartBarRow : public QWidget
{
public:
    ChartBarRow(QString name, QString value, std::optional<double> fraction, QWidget *parent = nullptr);

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] const QString &valueText() const { return m_value; }
    // 0..1, none for an empty bar.
    [[nodiscard]] std::optional<double> fraction() const { return m_fraction; }
    // Where the bar's track lies inside the row.
    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_value;
    std::optional<double> m_fraction;
};

// The largest numeric "value" of the series' map elements, never below 0.
[[nodiscard]] double seriesMaxValue(const Json &series);
[[nodiscard]] QString reportTypeTitle(const QString &reportType);
[[nodiscard]] QString riskLevelLabel(const QString &level);
[[nodiscard]] QString priorityLabel(const QString &priority);
[[nodiscard]] QColor AppPalette::*riskColourRole(const QString &level);

// An analysis result: the report type's fixed arrangement of rows, bullet
// sections and text charts, and in the agent-output area the offer to go on
// with an enhanced analyst partner.
class StructuredOutputCard : public QWidget
{
    Q_OBJECT
public:
    using Deepen = std::function<void(const QString &partnerId, const QString &goal, const QString &observation)>;

    StructuredOutputCard(QString reportType, Json data, std::optional<QString> partnerKind = std::nullopt,
                         std::vector<Partner> enhancedPartners = {}, Deepen onDeepen = {}, QWidget *parent = nullptr);

    [[nodiscard]] CorvanaButton *deepenButton() const { return m_deepen; }
    [[nodiscard]] QList<ChartBarRow *> barRows() const;
    // The observation summary the deepen offer hands over.
    [[nodiscard]] QString observationSummary() const;
    void deepen();

private:
    void buildBody(QVBoxLayout *column);
    void buildDeepenBar(QVBoxLayout *column);

    QString m_type;
    Json m_data;
    std::optional<QString> m_partnerKind;
    std::vector<Partner> m_enhanced;
    Deepen m_onDeepen;
    std::optional<QString> m_deepenPartner;
    CorvanaButton *m_deepen = nullptr;
};

} // namespace corvana
