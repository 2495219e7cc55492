#pragma once

#include "app/agent/skills/local_skill.h"
#include "app/agent/skills/market_catalogue.h"
#include "app/core/json.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

class QTimer;

namespace corvana {

class StyledLabel;
class ToggleSwitch;
class CorvanaButton;

// One card of the installed tab, from a registered skill or a cloud skill map.
struct SkillCardItem
{
    QString id;
    QString name;
    QString description;
    QString icon;
    QString source; // "installed", "cloud", "marketplace"
    bool enabled = false;
    QMap<QString, QString> files;
    QString group;

    [[nodiscard]] static SkillCardItem fromLocal(const LocalSkill &skill);
    // Missing texts become empty; enabled only for the boolean true.
    [[nodiscard]] static SkillCardItem fromCloud(const Json &skill);
};

// "云端", "市场", else "本地".
[[nodiscard]] QString skillSourceLabel(const QString &source);

// A small tinted pill with an optional glyph; the tint is a palette role.
class SkillPill : public Clickable
{
    Q_OBJECT
public:
    SkillPill(QString text, QColor AppPalette::*tint, bool withGlobe, std::function<void()> onTap = {},
              QWidget *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QColor tint() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor AppPalette::*m_tint;
    bool m_globe;
};

// "需联网 Key" with a globe; a tap runs the action.
[[nodiscard]] SkillPill *makeWebKeyBadge(std::function<void()> onTap, QWidget *parent = nullptr);
// "仅本机模式生效".
[[nodiscard]] SkillPill *makeLocalOnlyBadge(QWidget *parent = nullptr);
// A small muted line ("仅所有者 / 管理员可安装").
[[nodiscard]] StyledLabel *makeManagerOnlyNote(const QString &text, QWidget *parent = nullptr);
// The 4 s success toast of a market install: the command to type when the
// agent runs on the device, else where the skill takes effect.
void showMarketInstalledToast(QWidget *context, const QString &entryName, const QString &command, bool onDevice);
// A screen's install of a market entry with the command prompt: a failure is
// handed to `logFailure` and shown as "安装失败：…", a success as the installed
// toast. True when a skill was installed and the screen still shows (it reloads
// then); a cancelled prompt ends silently.
QCoro::Task<bool> installMarketSkillOn(QWidget *screen, MarketSkill entry, std::function<void(std::exception_ptr)> logFailure);
// A small chip with 11 px text (source labels, categories).
[[nodiscard]] QWidget *makeSkillTagChip(const QString &text, QWidget *parent = nullptr);

// A folder glyph and the current group ("未分组" when empty); a tap lists
// "未分组" and every group.
class SkillGroupSelector : public Clickable
{
    Q_OBJECT
public:
    SkillGroupSelector(QString current, QStringList groups, std::function<void(const QString &)> onChoose,
                       QWidget *parent = nullptr);

    void setCurrent(const QString &group);
    [[nodiscard]] QString current() const { return m_current; }
    [[nodiscard]] QString shownText() const;
    // What a pick from the menu does (tests pick without the menu).
    void choose(const QString &group);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_current;
    QStringList m_groups;
    std::function<void(const QString &)> m_onChoose;
};

// A filter label; selected: bold on a highlighted fill. A long press (a timer
// started on the press) and a secondary click run their own actions.
class SkillFilterChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    SkillFilterChip(QString label, bool selected, std::function<void()> onTap,
                    std::function<void()> onLongPress = {}, std::function<void()> onSecondary = {},
                    QWidget *parent = nullptr);

    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool hasLongPress() const { return static_cast<bool>(m_onLongPress); }
    [[nodiscard]] QTimer *longPressTimer() const { return m_timer; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    bool m_selected;
    bool m_longFired = false;
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    std::function<void()> m_onSecondary;
    QTimer *m_timer = nullptr;
};

// The card's frame: surface fill, border, hover outline; a click runs open.
class SkillCardFrame : public Clickable
{
    Q_OBJECT
public:
    using Clickable::Clickable;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A card of the installed tab (150 high).
class InstalledSkillCard : public SkillCardFrame
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 150;

    InstalledSkillCard(const SkillCardItem &item, bool mayManage, std::function<void(bool)> onToggle,
                       std::function<void()> onOpen, bool showLocalOnly, QWidget *parent = nullptr);

    [[nodiscard]] const QString &skillId() const { return m_id; }
    [[nodiscard]] ToggleSwitch *toggle() const { return m_toggle; }
    [[nodiscard]] SkillPill *localOnlyBadge() const { return m_localOnly; }

private:
    QString m_id;
    ToggleSwitch *m_toggle = nullptr;
    SkillPill *m_localOnly = nullptr;
};

// A card of the market tab (170 high), its icon on a gradient.
class MarketSkillCard : public SkillCardFrame
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 170;

    struct Inputs
    {
        MarketSkill entry;
        bool installed = false;
        bool needsWeb = false;
        std::function<void()> onWebKey;
        std::function<void()> onInstall; // absent: no "安装"
        std::function<void()> onOpen;
        bool mayManage = false;
        bool cloudAgent = false;
    };

    explicit MarketSkillCard(Inputs inputs, QWidget *parent = nullptr);

    [[nodiscard]] const QString &skillId() const { return m_id; }
    [[nodiscard]] CorvanaButton *installButton() const { return m_install; }
    [[nodiscard]] SkillPill *webKeyBadge() const { return m_webKey; }
    [[nodiscard]] SkillPill *localOnlyBadge() const { return m_localOnly; }

private:
    QString m_id;
    CorvanaButton *m_install = nullptr;
    SkillPill *m_webKey = nullptr;
    SkillPill *m_localOnly = nullptr;
};

// A 26 px emoji on a left-to-right gradient of two palette colours.
class GradientSkillIcon : public QWidget
{
    Q_OBJECT
public:
    explicit GradientSkillIcon(QString icon, int size = 26, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

} // namespace corvana
