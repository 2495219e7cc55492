/*
 * Spreads a layer over the whole top-level window, centres the caller's content in it and returns
 * a handle that removes it.
 */
#include "app/ui_kit/progress_overlay.h"

#include <QEvent>
#include <QVBoxLayout>

namespace corvana {

namespace {

// Keeps the layer covering its window when the window is resized.
class OverlayLayer : public QWidget
{
public:
    explicit OverlayLayer(QWidget *window)
        : QWidget(window)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        // A child widget does not follow its parent's size by itself, so the layer watches the
        // window for resizes.
        window->installEventFilter(this);
        setGeometry(window->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

void ProgressOverlayHandle::dismiss()
{
    // The pointer is already null if the window took the layer with it. Deletion waits for the
    // event loop, so dismissing from the layer's own handlers works, while isShown() turns false
    // at once.
    if (m_layer)
        m_layer->deleteLater();
    m_layer = nullptr;
}

ProgressOverlayHandle showProgressOverlay(const std::function<QWidget *(QWidget *parent)> &builder, QWidget *context)
{
    // Without a context the builder is not run and the handle is empty.
    if (!context)
        return {};
    QWidget *window = context->window();
    auto *layer = new OverlayLayer(window);
    auto *layout = new QVBoxLayout(layer);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget *content = builder(layer))
        layout->addWidget(content, 0, Qt::AlignCenter);
    layer->show();
    layer->raise();
    return ProgressOverlayHandle(layer);
}

} // namespace corvana
