#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvana {

// The after-turn steps of the agent workspace that the on-device router
// triggers. The conversation itself is the workspace's to keep.

// The partner's heartbeat on the backend; a failure is only a debug line.
QCoro::Task<> touchPartner(QString partnerId);

[[nodiscard]] QString partnerToolDeniedNotice(const QString &tool);

} // namespace corvana
