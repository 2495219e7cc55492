#pragma once

#include <QRect>
#include <QString>

namespace corvana::host {

// One diagnostics line on standard output (the host keeps no log file).
void hostLog(const QString &line);

// A rectangle as "(x, y, width, height)" for those lines.
QString describeRect(const QRect &rect);

} // namespace corvana::host
