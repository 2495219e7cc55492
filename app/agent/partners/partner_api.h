#pragma once

#include "app/agent/partners/partner.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvana {

// The partner calls of the agent workspace. Every call sends "device_id"; any
// 2xx answer with a readable body is a success. None / false after a failure,
// which has been logged once.
QCoro::Task<std::optional<std::vector<Partner>>> listPartners();
QCoro::Task<std::optional<Partner>> fetchPartnerDetail(QString partnerId);
QCoro::Task<bool> activatePartner(QString partnerId);
QCoro::Task<std::optional<Partner>> updatePartnerName(QString partnerId, QString name);
QCoro::Task<std::optional<Partner>> archivePartner(QString partnerId);
QCoro::Task<std::optional<Partner>> unarchivePartner(QString partnerId);
QCoro::Task<bool> deletePartner(QString partnerId);

} // namespace corvana
