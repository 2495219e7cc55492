#pragma once

#include "app/insights/timeline/timeline_state.h"

#include <QWidget>

#include <functional>

namespace corvana {

// Texts from the records lose their control characters (codes 0–8, 11, 12, 14–31, 127).
[[nodiscard]] QString stripControlCharacters(const QString &text);
// "A" → "A级客户" … "D级客户"; another value unchanged.
[[nodiscard]] QString customerLevelLabel(const QString &level);
// Any entry's summary, next action and notes hold a concern word.
[[nodiscard]] bool isRiskCard(const TimelineDayGroup &card);

// What the cards ask of the page.
struct TimelineCardActions
{
    std::function<void(const TimelineDayGroup &card)> openCompany{};
    // The pending list of the company over the group's range.
    std::function<void(const QString &companyName)> openScreenshots{};
    // Screenshots can be opened (cloud mode, or local screenshot storage on).
    bool screenshotsOpen = true;
};

// One follow-up: source chip, screenshot chip, summary and info chips.
class TimelineEntryTile : public QWidget
{
    Q_OBJECT
public:
    TimelineEntryTile(const TimelineEntry &entry, const QString &companyName, const TimelineCardActions &actions,
                      QWidget *parent = nullptr);
    // The screenshot chip ("2张"), null without screenshots.
    [[nodiscard]] QWidget *screenshotChip() const { return m_shots; }

private:
    QWidget *m_shots = nullptr;
};

// One company of a period card; a tap opens the client.
class TimelineCompanyCard : public QWidget
{
    Q_OBJECT
public:
    TimelineCompanyCard(const TimelineDayGroup &card, const TimelineCardActions &actions, QWidget *parent = nullptr);
    [[nodiscard]] bool isRisk() const { return m_risk; }
    [[nodiscard]] const QString &companyId() const { return m_companyId; }
    [[nodiscard]] QStringList tagTexts() const;
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TimelineDayGroup m_card;
    std::function<void(const TimelineDayGroup &)> m_open;
    QString m_companyId;
    bool m_risk = false;
};

// One day, week or month: the badge column, the summary row with the report
// bar, and the company cards.
class TimelineGroupCard : public QWidget
{
    Q_OBJECT
public:
    TimelineGroupCard(TimelineState &state, const TimelinePeriodGroup &group, const TimelineCardActions &actions,
                      QWidget *parent = nullptr);
    [[nodiscard]] const QString &groupKey() const { return m_key; }
    [[nodiscard]] QString badgeText() const { return m_label; }
    [[nodiscard]] int badgePixelSize() const;
    [[nodiscard]] QStringList summaryTexts() const;
    [[nodiscard]] QList<TimelineCompanyCard *> companyCards() const;
    [[nodiscard]] QRect badgeRect() const;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_key;
    QString m_label;
    bool m_onlyLeads = false;
    QWidget *m_badgeColumn = nullptr;
};

} // namespace corvana
