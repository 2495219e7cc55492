#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/market_catalogue.h"
#include "app/core/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvana {

class CorvanaButton;
class SkillPill;

// What one suggestion row shows.
struct SkillSuggestionRowValues
{
    QString name;
    QString description;
    std::optional<MarketSkill> entry;
    bool installed = false;
    bool switchedOff = false;
    bool needsWeb = false;
    bool installing = false;
    bool mayManage = false;
};

// One suggested skill: icon and name, up to four lines of description and,
// with a market entry, the web-key badge and the row's one action.
class SkillSuggestionRow : public QWidget
{
    Q_OBJECT
public:
    SkillSuggestionRow(const SkillSuggestionRowValues &values, std::function<void()> onInstall,
                       std::function<void()> onEnable, std::function<void()> onWebKey, QWidget *parent = nullptr);

    [[nodiscard]] CorvanaButton *actionButton() const { return m_action; }
    [[nodiscard]] SkillPill *webKeyBadge() const { return m_webKey; }
    // "安装", "已安装·去启用", "已安装" or the note; empty without entry.
    [[nodiscard]] QString trailingText() const { return m_trailing; }

private:
    CorvanaButton *m_action = nullptr;
    SkillPill *m_webKey = nullptr;
    QString m_trailing;
};

// The chat card of a "skill_suggestion" message: the missing capability and
// the market skills that could supply it, installable in place. It reads the
// registry once; installs made here are remembered by the card itself.
class SkillSuggestionCard : public QWidget
{
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString &target)>;

    SkillSuggestionCard(Json card, Navigate navigate, QWidget *parent = nullptr);

    [[nodiscard]] QString headline() const;
    [[nodiscard]] QList<SkillSuggestionRowValues> rowValues() const;
    [[nodiscard]] QList<SkillSuggestionRow *> rows() const { return m_rows; }
    [[nodiscard]] CorvanaButton *marketButton() const { return m_market; }

    QCoro::Task<> installEntry(MarketSkill entry);
    void goEnable();
    void openWebKey();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildRows();

    Json m_card;
    Navigate m_navigate;
    QHash<QString, LocalSkill> m_registered;
    QSet<QString> m_installedHere;
    std::optional<QString> m_installing;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<SkillSuggestionRow *> m_rows;
    CorvanaButton *m_market = nullptr;
};

} // namespace corvana
