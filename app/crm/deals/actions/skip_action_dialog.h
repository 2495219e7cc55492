#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvana {

// Asks for an optional skip reason: the trimmed text on "确认跳过" (possibly
// empty), nothing on "取消", the close icon or a dismissal.
class SkipActionDialog
{
public:
    static constexpr int maxReasonLength = 1000;
    static QCoro::Task<std::optional<QString>> show(QWidget *context);
};

} // namespace corvana
