/*
 * Writes diagnostics as UTF-8 lines, flushing after each so none waits in the stdio buffer, and
 * formats rectangles for them.
 */
#include "host/shell/host_log.h"

#include <cstdio>

namespace corvana::host {

void hostLog(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString describeRect(const QRect &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace corvana::host
