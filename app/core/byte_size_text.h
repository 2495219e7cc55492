#pragma once

#include <QString>

namespace corvana {

// The largest unit a screen writes a size in.
enum class ByteSizeTop { megabytes, gigabytes };

// "512 B", "1.5 KB", "2.0 MB", "1.25 GB": steps of 1024, one decimal for KB
// and MB, two for GB. With `megabytes` on top a larger size stays in MB
// ("1536.0 MB"), as the follow-up attachments write it.
[[nodiscard]] QString byteSizeText(qint64 bytes, ByteSizeTop top = ByteSizeTop::gigabytes);

} // namespace corvana
