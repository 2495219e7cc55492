#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>


#include <QPropertyAnimation>
#include <QPushButton>

namespace corvana::host {

// The host's own notification bubble in the top right of the pointer's screen:
// above every window (the editor too) and never taking the focus. At most one
// is shown; a newer one replaces it at once, without running its actions.
class CorvanaToastPanel : public QWidget
{
    Q_OBJECT
public:
    enum class ToastType { success, error, info };

    static constexpr int panelW = 360;
    static constexpr int panelH = 72;
    static constexpr int plainMs = 3000;
    static constexpr int undoMs = 5000;
    static constexpr int feedbackMs = 1000;

    // From any thread: the work runs on the UI thread in a later turn. Answers
    // the toast's number, for withdrawUndo.
    static quint64 show(const QString &title, const std::optional<QString> &message, ToastType type,
                        std::function<void()> undoAction = {}, std::function<void()> tapHandler = {});
    // Takes the undo off toast `serial` while it shows (in a later turn, after its show):
    // what it would undo has already happened.
    static void withdrawUndo(quint64 serial);
    // The toast on screen (UI thread only).
    [[nodiscard]] static CorvanaToastPanel *current();

    CorvanaToastPanel(const QString &title, const std::optional<QString> &message, ToastType type, bool hasUndo);

    void appear(int delayMs);
    void dismiss();
    [[nodiscard]] QTimer *autoDismissTimer() { return &m_autoDismiss; }
    [[nodiscard]] QPushButton *undoButton() const { return m_undoButton; }
    [[nodiscard]] bool isFadingOut() const { return m_fadingOut; }
    [[nodiscard]] ToastType type() const { return m_type; }
    [[nodiscard]] quint64 serial() const { return m_serial; }

    static QColor accentColour(ToastType type);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void undoClicked();
    void bgTapped(const QPoint &position);
    void showUndoFeedback();
    void fadeTo(qreal opacity, int ms, std::function<void()> done);

    static QPointer<CorvanaToastPanel> s_current;

    std::function<void()> m_undoHandler;
    std::function<void()> m_tapHandler;
    QTimer m_autoDismiss;
    QPointer<QPushButton> m_undoButton;
    QPointer<QPropertyAnimation> m_fade;
    ToastType m_type;
    quint64 m_serial = 0;
    bool m_fadingOut = false;
    bool m_feedback = false;
};

} // namespace corvana::host
