#pragma once

#include "app/core/json.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvana {

// "积极", "中性", …; another word unchanged; absent, null or "" → "（无）".
[[nodiscard]] QString contactAttitudeLabel(const Json &value);
// One "• " line per array element; no array or an empty one → "（无）".
[[nodiscard]] QWidget *battlePackBullets(const Json &value, QWidget *parent = nullptr);
// A centred message with a small "重试" under it.
[[nodiscard]] QWidget *actionErrorView(const QString &message, std::function<void()> onRetry, QWidget *parent = nullptr);

// A small caption over its content.
class BattlePackSection : public QWidget
{
    Q_OBJECT
public:
    BattlePackSection(const QString &caption, QWidget *content, QWidget *parent = nullptr);
    [[nodiscard]] QString caption() const { return m_caption; }

private:
    QString m_caption;
};

// The visit brief of one action, filling the tab: a bar with back and the
// title, then a progress ring, the failure text or the sections.
class BattlePackView : public QWidget
{
    Q_OBJECT
public:
    BattlePackView(const QString &title, const std::optional<Json> &brief, bool loading,
                   const std::optional<QString> &error, std::function<void()> onBack, std::function<void()> onRetry,
                   QWidget *parent = nullptr);
};

} // namespace corvana
