#pragma once

#include <QWidget>

namespace corvana {

// A widget floating over the top-level window of a context, kept in place when
// the window resizes. Newer entries sit above older ones; nothing is queued.
class OverlayEntry : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayEntry(QWidget *context);

    // The window an entry for `context` goes into (the context's top-level widget).
    [[nodiscard]] static QWidget *overlayFor(QWidget *context);

protected:
    // Called on insertion and whenever the window resizes.
    virtual void relayout() = 0;
    void insert();
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace corvana
