#include "app/app_entry.h"

#include "app/core/api_client.h"
#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"
#include "app/data/local_db/local_database.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvana {

QCoro::Task<> runApplicationStartup()
{
    try {
        co_await ServiceLocator::init();
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("ServiceLocator初始化"));
    }
    try {
        co_await Logger::initFileLogging();
    } catch (...) {
        logOperationError(std::current_exception(), QStringLiteral("文件日志初始化"));
    }
    try {
        const auto &tenantId = ApiClient::instance().session().tenantId;
        if (tenantId && !tenantId->isEmpty()) {
            LocalDatabase::switchTenant(*tenantId);
            co_await LocalDatabase::current()->open();
        }
    } catch (const std::exception &e) {
        Logger::warning(QStringLiteral("LocalDatabase: 本地库打开失败（不阻断）: ") + QString::fromUtf8(e.what()),
                        QStringLiteral("LocalFirst"));
    } catch (...) {
        Logger::warning(QStringLiteral("LocalDatabase: 本地库打开失败（不阻断）"), QStringLiteral("LocalFirst"));
    }
}

QWidget *createRootView(QWidget *parent)
{
    auto *root = new QWidget(parent);
    root->setObjectName(QStringLiteral("rootView"));
    return root;
}

} // namespace corvana
