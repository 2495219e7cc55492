#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace corvana {

// The window options start-up applies once the window is ready to show.
struct WindowOptions
{
    QSize size{1200, 800};
    QSize minimumSize{900, 600};
    QColor backgroundColor;
    bool center = true;
    bool titleBarHidden = true;
    bool skipTaskbar = false;
};

// The application's handle on the host's top-level window (the one around the
// application view). Every call on an unbound manager does nothing and answers
// false, so screens never need to know whether a window exists yet.
class WindowManager : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static WindowManager &instance();

    // Binds to the top-level window of `view`.
    void ensureInitialized(QWidget *view);
    [[nodiscard]] QWidget *window() const { return m_window; }

    // Applies the options in the documented order, then shows and focuses.
    void applyOptionsAndShow(const WindowOptions &options);

    void setTitleBarHidden(bool hidden);
    void setSize(QSize size);
    void setMinimumSize(QSize size);
    void center();
    void setBackgroundColor(const QColor &color);
    void setSkipTaskbar(bool skip);

    void show();
    void hide();
    void focus();
    void minimize();
    void maximize();
    void unmaximize();
    void restore();
    void setFullScreen(bool on);
    [[nodiscard]] bool isMaximized() const;
    [[nodiscard]] bool isMinimized() const;
    [[nodiscard]] bool isFullScreen() const;
    [[nodiscard]] bool isVisible() const;
    // Hands the move to the window system (the pointer button must be down).
    void startDragging();

    // While on, a close request (window button, Alt+F4, close()) is reported
    // through closeRequested() instead of closing.
    void setPreventClose(bool on);
    [[nodiscard]] bool isPreventClose() const { return m_preventClose; }
    // Asks to close, as the window system's close button would.
    void close();
    // Closes for good and ends the application.
    void destroy();

    // Tests: unbind and forget the options.
    void resetForTests();

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowManager() = default;

    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    bool m_destroying = false;
};

} // namespace corvana
