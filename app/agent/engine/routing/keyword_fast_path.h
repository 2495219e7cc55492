#pragma once

#include "app/core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The keyword rules that map a text to one tool and its arguments without a
// model.
namespace corvana {

// One read tool and its arguments, chosen without a model.
struct FastPathRoute
{
    Json args = Json::object();
    QString intentLabel;
    QString tool;
};

// The run layer's match: the tool name doubles as the intent.
struct FastPathKeywordMatch
{
    QString tool;
    Json args = Json::object();
};

// 制造业, 互联网, 零售, 医疗, 金融, 教育, 地产, 物流, 电商: first match wins.
[[nodiscard]] const QStringList &fastPathIndustries();

// The first probe of a quick-chip turn.
[[nodiscard]] std::optional<FastPathRoute> matchQuickCommandPhrase(const QString &text);
// Used when the intent classifier has no model or no connection.
[[nodiscard]] std::optional<FastPathRoute> matchKeywordFallback(const QString &text);
// The run layer's ordered rules; report dates count calendar days of `now`
// in the device's zone.
[[nodiscard]] std::optional<FastPathKeywordMatch> matchFastPathKeyword(const QString &text, const QDateTime &now);
[[nodiscard]] std::optional<FastPathKeywordMatch> matchFastPathKeyword(const QString &text);

// The client name a search request asks for, or none.
[[nodiscard]] std::optional<QString> extractSearchQuery(const QString &text);
// The text without runs of quote marks, spaces and punctuation at either end.
[[nodiscard]] QString trimMarks(const QString &text);

} // namespace corvana
