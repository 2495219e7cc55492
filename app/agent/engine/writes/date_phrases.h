#pragma once

#include <QDateTime>
#include <QString>

namespace corvana {

// One event time read from a Chinese phrase, with a note naming what was
// assumed; the note is empty when date and time were both recognised.
struct DatePhrase
{
    QDateTime when; // local time
    QString note;
};

// Clock times' Chinese numerals as digits: 三点半 → 3点半, 十点十分 → 10点10分;
// numerals elsewhere (三月, 周三) stay.
[[nodiscard]] QString normalizeChineseNumerals(const QString &text);

// 明天下午3点, 下周三上午十点半, 5月20日 19:30 … relative to `now` (local
// time, the device's zone). Never fails: what it cannot read falls back to
// today and 09:00, and the note says so.
[[nodiscard]] DatePhrase parseDatePhrase(const QString &text, const QDateTime &now);
[[nodiscard]] DatePhrase parseDatePhrase(const QString &text);

} // namespace corvana
