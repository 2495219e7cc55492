#pragma once

#include "app/core/json.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace corvana {

// The web site's "/enterprise", one trailing "/" of the site removed.
[[nodiscard]] QString enterpriseConsoleBase();
// base + "/sso-login#token=…[&redirect=…]": the token travels only in the fragment.
[[nodiscard]] QUrl enterpriseConsoleUrl(const QString &token, const QString &redirect = {});
// True unless the current space is "personal" (also when unset).
[[nodiscard]] bool isEnterpriseSpace();

// POST "/api/v1/enterprise/sso/token"; the answer object, nullopt after a
// non-200 status or a logged failure.
QCoro::Task<std::optional<Json>> fetchEnterpriseSsoToken(QString tenantId, QString deviceId);

// "打开企业后台" of the connector and skills pages: opens the console signed
// in, landing on `redirect`; toasts only while `page` is still shown.
QCoro::Task<> openEnterpriseConsole(QWidget *page, QString redirect = {});

// The settings page's "企业管理后台", guarded against a second tap while it runs.
class EnterpriseAdminEntry
{
public:
    [[nodiscard]] bool isOpening() const { return *m_opening; }
    // `deviceId`: the settings page's copy of the "device_id" preference.
    QCoro::Task<> open(QWidget *page, QString deviceId);

private:
    // Shared with a running open, which may outlive the page that owns the entry.
    std::shared_ptr<bool> m_opening = std::make_shared<bool>(false);
};

} // namespace corvana
