#include "host/shell/host_log.h"

#include <cstdio>

namespace corvana::host {

void hostLog(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace corvana::host
