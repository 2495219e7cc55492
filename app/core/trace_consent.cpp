#include "app/core/trace_consent.h"

#include "app/core/preferences_store.h"

namespace corvana {

QString traceConsentKey()
{
    return QStringLiteral("settings_trace_consent_enabled");
}

bool traceConsentEnabled()
{
    // Traces carry the user's input: shared only after an explicit yes.
    return PreferencesStore::instance().getBool(traceConsentKey()).value_or(false);
}

} // namespace corvana
