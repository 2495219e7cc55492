#pragma once

#include <QWidget>

#include <functional>

namespace corvana {

// The action centre with nothing to do: an example the user can drop into
// the composer and adapt.
class ActionCenterEmptyState : public QWidget
{
    Q_OBJECT
public:
    static inline const QString example = QStringLiteral("帮我记一条下周三拜访华为");

    explicit ActionCenterEmptyState(std::function<void(const QString &)> fillComposer, QWidget *parent = nullptr);
};

} // namespace corvana
