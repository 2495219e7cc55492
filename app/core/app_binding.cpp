/*
 * Asks Qt on each call, so no pointer is cached here.
 */
#include "app/core/app_binding.h"

namespace corvana {

QCoreApplication *bindingOrNull()
{
    return QCoreApplication::instance();
}

} // namespace corvana
