#pragma once

#include "app/shell_api/area_slots.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvana {

// The local data mode's count comes with the intake area, which sets the slot.
template <>
struct AreaSlotSignature<AreaSlot::localPendingCount>
{
    using type = QCoro::Task<int>();
};

// Where the number of items waiting for confirmation comes from. The cloud
// count is built in. Never throws: failures count as 0.
class PendingCountSource
{
public:
    using Source = std::function<QCoro::Task<int>()>;

    // The local slot when the local data mode holds and it is set, else the
    // backend's count.
    static QCoro::Task<int> load();
    // Tests and later areas: replace the whole lookup.
    static void setOverride(Source source);

    // GET "/api/v1/pending/count"; 0 for any status other than 200 or a failure
    // (logged under "获取待确认数量").
    static QCoro::Task<int> cloudCount();
};

} // namespace corvana
