#pragma once

#include "app/agent/mcp/mcp_market.h"
#include "app/agent/mcp/mcp_rows.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/clickable.h"
#include "app/ui_kit/design_enums.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace corvana {

class CorvanaButton;
class IconButton;
class ToggleSwitch;

// The plugins page's toast of one type over `page`'s window.
void mcpToast(QWidget *page, const QString &message, CorvanaToastType type);

// A pill of 11-point medium text: tinted (the colour on itself at 12 %) or
// plain (secondary text on the surface, whatever colour was given).
void paintMcpBadge(QPainter &painter, const QRectF &rect, const QString &text, const QColor &color, bool tinted,
                   const AppPalette &palette);
[[nodiscard]] qreal mcpBadgeWidth(const QString &text);
inline constexpr int kMcpBadgeHeight = 18;

class McpStatusBadge : public QWidget
{
    Q_OBJECT
public:
    McpStatusBadge(QString text, std::optional<QColor AppPalette::*> color = std::nullopt, bool tinted = false,
                   QWidget *parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] bool isTinted() const { return m_tinted; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_text;
    std::optional<QColor AppPalette::*> m_color;
    bool m_tinted;
};

// A rounded square with the icon, or the name's first character upper-cased.
void paintMcpAvatar(QPainter &painter, const QRectF &rect, const QString &icon, const QString &name,
                    const AppPalette &palette);

class McpServiceAvatar : public QWidget
{
    Q_OBJECT
public:
    McpServiceAvatar(QString icon, QString name, int size = 38, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_icon;
    QString m_name;
    int m_size;
};

// The header's pill: a desktop glyph, a coloured dot and a short text.
class McpStatusPillView : public QWidget
{
    Q_OBJECT
public:
    explicit McpStatusPillView(QWidget *parent = nullptr);
    void setState(const McpStatusPillState &state);
    [[nodiscard]] const McpStatusPillState &state() const { return m_state; }
    [[nodiscard]] QColor dotColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    McpStatusPillState m_state;
};

// What a card's controls run; an unset action leaves its control out (the
// switch stays, drawn inert).
struct McpCardActions
{
    std::function<void(bool)> onToggle;
    std::function<void()> onEdit;
    std::function<void()> onTap;
    std::function<void()> onAuthorise;
    std::function<void()> onConfigureKey;
    bool showSwitch = true;
};

// One installed connector (or the built-in web search). Everything but the
// trailing controls is painted in one pass: the installed tab may hold hundreds.
class McpConnectorCard : public Clickable
{
    Q_OBJECT
public:
    McpConnectorCard(McpCardModel model, McpCardActions actions, QWidget *parent = nullptr);

    [[nodiscard]] const McpCardModel &model() const { return m_model; }
    [[nodiscard]] ToggleSwitch *toggle() const { return m_toggle; }
    [[nodiscard]] IconButton *editButton() const { return m_edit; }
    [[nodiscard]] IconButton *keyButton() const { return m_key; }
    [[nodiscard]] CorvanaButton *authoriseButton() const { return m_authorise; }
    // Where each badge of model().badges() is drawn, in card coordinates.
    [[nodiscard]] QList<QRectF> badgeRects() const;
    [[nodiscard]] QRectF warningRect() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    [[nodiscard]] qreal textRight() const;

    McpCardModel m_model;
    QList<McpBadge> m_badges;
    QWidget *m_trailing = nullptr;
    ToggleSwitch *m_toggle = nullptr;
    IconButton *m_edit = nullptr;
    IconButton *m_key = nullptr;
    CorvanaButton *m_authorise = nullptr;
    int m_height = 0;
};

// One market preset: avatar, name, "需 Key", description and the install state.
class McpPresetCard : public Clickable
{
    Q_OBJECT
public:
    McpPresetCard(McpMarketPreset preset, bool installed, std::function<void()> onInstall, bool installing,
                  std::function<void()> onTap, bool localOnly, QWidget *parent = nullptr);

    [[nodiscard]] const McpMarketPreset &preset() const { return m_preset; }
    // "已安装", "安装中…", "仅本地模式可用" or "安装".
    [[nodiscard]] QString stateText() const { return m_stateText; }
    [[nodiscard]] CorvanaButton *installButton() const { return m_install; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    McpMarketPreset m_preset;
    QString m_stateText;
    CorvanaButton *m_install = nullptr;
};

// Lays its cards out in floor(W / 380) columns (1..4) of a fixed width-to-
// height ratio, 12 apart; again on every resize.
class McpPresetGrid : public QWidget
{
    Q_OBJECT
public:
    explicit McpPresetGrid(QList<QWidget *> cards, QWidget *parent = nullptr);
    [[nodiscard]] int columns() const { return mcpMarketColumns(width()); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QList<QPointer<QWidget>> m_cards;
};

} // namespace corvana
