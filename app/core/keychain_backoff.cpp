/*
 * Keeps a process-wide keychain back-off deadline and a table of values in function-local statics,
 * built on first use.
 */
#include "app/core/keychain_backoff.h"

namespace corvana {

namespace keychain {

namespace {
std::optional<DateTime> &deadline()
{
    static std::optional<DateTime> until;
    return until;
}
} // namespace

std::optional<DateTime> backoffUntil()
{
    return deadline();
}

void markUnavailable()
{
    deadline() = DateTime::now().addSeconds(backoffSeconds);
}

bool isUsable()
{
    const auto &until = deadline();
    // A deadline that has passed stays set but no longer blocks; its exact moment already counts
    // as passed.
    return !until || !(DateTime::now() < *until);
}

QHash<QString, QString> &mirror()
{
    static QHash<QString, QString> values;
    return values;
}

void resetForTests()
{
    deadline().reset();
    mirror().clear();
}

} // namespace keychain

} // namespace corvana
