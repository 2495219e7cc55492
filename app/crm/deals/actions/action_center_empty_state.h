#pragma once

#include <QWidget>

#include <functional>

namespace corvana {

class CorvanaButton;

// The action centre with nothing to show: an example prompt that fills the composer.
class ActionCenterEmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit ActionCenterEmptyState(std::function<void(const QString &)> fillComposer, QWidget *parent = nullptr);
    [[nodiscard]] CorvanaButton *exampleButton() const { return m_example; }

    static constexpr auto examplePrompt = u"帮我记一条下周三拜访华为";

private:
    CorvanaButton *m_example;
};

} // namespace corvana
