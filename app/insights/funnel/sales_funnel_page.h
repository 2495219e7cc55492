#pragma once

#include <QWidget>

class QVBoxLayout;

namespace corvana {

class ErrorCard;
class FormDropdown;
class FunnelChart;
class SalesFunnelState;
class StatTile;

// The "销售漏斗" tab of the client hub: header with the period select, then
// the loading view, the error card, the empty view or the funnel's cards.
// It loads when first shown; the hub builds a fresh page when its epoch rises.
class SalesFunnelPage : public QWidget
{
    Q_OBJECT
public:
    explicit SalesFunnelPage(QWidget *parent = nullptr);

    [[nodiscard]] SalesFunnelState *state() const { return m_state; }
    [[nodiscard]] FormDropdown *periodSelect() const { return m_period; }
    // "loading", "error", "empty" or "content".
    [[nodiscard]] QString shownView() const { return m_shown; }
    [[nodiscard]] ErrorCard *errorCard() const { return m_errorCard; }
    [[nodiscard]] FunnelChart *chart() const { return m_chart; }
    [[nodiscard]] QList<StatTile *> statTiles() const { return m_tiles; }
    // "初接触 → 需求确认", "50.0%", "4 → 2" per conversion tile.
    [[nodiscard]] QList<QStringList> conversionTexts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QWidget *buildContent(QWidget *parent);
    void report();

    SalesFunnelState *m_state;
    FormDropdown *m_period = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    ErrorCard *m_errorCard = nullptr;
    FunnelChart *m_chart = nullptr;
    QList<StatTile *> m_tiles;
    QString m_shown;
    bool m_started = false;
};

// "10.0%": one decimal and a percent sign.
[[nodiscard]] QString funnelPercentText(double value);

} // namespace corvana
