#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace corvana {

// A layer raised over the top-level window of `context`; dismiss() removes it.
// The caller owns the handle and dismisses exactly once when its work ends.
class ProgressOverlayHandle
{
public:
    ProgressOverlayHandle() = default;
    explicit ProgressOverlayHandle(QWidget *layer) : m_layer(layer) {}
    void dismiss();
    [[nodiscard]] bool isShown() const { return m_layer != nullptr; }

private:
    QPointer<QWidget> m_layer;
};

[[nodiscard]] ProgressOverlayHandle showProgressOverlay(const std::function<QWidget *(QWidget *parent)> &builder,
                                                        QWidget *context);

} // namespace corvana
