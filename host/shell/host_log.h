#pragma once

#include <QString>

namespace corvana::host {

// One diagnostics line on standard output (the host keeps no log file).
void hostLog(const QString &line);

} // namespace corvana::host
