#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvana {

// The application's start-up steps, in order; each failing step is logged and
// start-up goes on.
QCoro::Task<> runApplicationStartup();

// The application's root view, which the host places in its main window.
[[nodiscard]] QWidget *createRootView(QWidget *parent = nullptr);

} // namespace corvana
