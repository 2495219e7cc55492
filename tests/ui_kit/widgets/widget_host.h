#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace corvana::test {

// Sends the pointer's enter or leave to `w`.
inline void hover(QWidget *w, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

// A shown, active window for widgets that need a real parent (focus, overlays).
struct Host
{
    QWidget window;
    QVBoxLayout *layout;
    Host()
        : layout(new QVBoxLayout(&window))
    {
        window.resize(480, 420);
    }
    template<typename W>
    W *add(W *w)
    {
        layout->addWidget(w);
        return w;
    }
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace corvana::test
