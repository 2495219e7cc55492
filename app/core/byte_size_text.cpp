/*
 * Chooses the unit from the exact byte count before any rounding; a count under 1024, negatives
 * included, prints as whole bytes.
 */
#include "app/core/byte_size_text.h"

namespace corvana {

QString byteSizeText(qint64 bytes, ByteSizeTop top)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    if (bytes < kKiB)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMiB)
        return QString::number(double(bytes) / double(kKiB), 'f', 1) + QStringLiteral(" KB");
    // 1610612736 bytes give "1536.0 MB" with megabytes on top, else "1.50 GB".
    if (bytes < kGiB || top == ByteSizeTop::megabytes)
        return QString::number(double(bytes) / double(kMiB), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / double(kGiB), 'f', 2) + QStringLiteral(" GB");
}

} // namespace corvana
