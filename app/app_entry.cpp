#include "app/app_entry.h"

#include "app/core/api_errors.h"
#include "app/core/logger.h"
#include "app/core/service_locator.h"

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
}

QWidget *createRootView(QWidget *parent)
{
    auto *root = new QWidget(parent);
    root->setObjectName(QStringLiteral("rootView"));
    return root;
}

} // namespace corvana
