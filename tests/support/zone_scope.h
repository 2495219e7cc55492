#pragma once

#include <QByteArray>

#include <ctime>

namespace corvana::test {

// Runs with the given time zone (TZ), restoring the previous one after, so
// day arithmetic can be tested across a daylight-saving change.
struct ZoneScope
{
    QByteArray old = qgetenv("TZ");
    explicit ZoneScope(const char *zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        qputenv("TZ", old);
        tzset();
    }
    ZoneScope(const ZoneScope &) = delete;
    ZoneScope &operator=(const ZoneScope &) = delete;
};

} // namespace corvana::test
