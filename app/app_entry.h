#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvana {

// The application's start-up steps, in order; each failing step is logged and
// start-up goes on. Ends by placing the root view inside `view`.
QCoro::Task<> runApplicationStartup(QWidget *view);

// The application's view, which the host makes the content of its main window.
// Creating it runs the application: start-up, then the root view inside it.
[[nodiscard]] QWidget *createApplicationView(QWidget *parent = nullptr);

// The application's root view on its own (tests and tools).
[[nodiscard]] QWidget *createRootView(QWidget *parent = nullptr);

} // namespace corvana
