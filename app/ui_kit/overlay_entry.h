#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace corvana {

// Where notices over a window start, in window coordinates: the bottom of the
// header of the page shown now, so that they never cover its controls.
using NoticeTopSource = std::function<int()>;
// The shell's answer for the window `owner` is in; it lives as long as `owner`.
void setNoticeTopSource(QWidget *owner, NoticeTopSource source);
// 0 (the window's top) where nobody answers.
[[nodiscard]] int noticeTopOf(QWidget *window);

// A widget floating over the top-level window of a context, kept in place when
// the window resizes. Newer entries sit above older ones; nothing is queued.
class OverlayEntry : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayEntry(QWidget *context);
    ~OverlayEntry() override;

    // The window an entry for `context` goes into (the context's top-level widget).
    [[nodiscard]] static QWidget *overlayFor(QWidget *context);

protected:
    // Called on insertion and whenever the window resizes.
    virtual void relayout() = 0;
    void insert();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The window's notice top, read on insertion and on each resize of the window.
    [[nodiscard]] int noticeTop() const { return m_noticeTop; }
    // A notice takes the mouse only on its own buttons: clicks anywhere else
    // reach the controls under it. Answers the buttons' rects in the entry's
    // coordinates (empty ones are left out); asked whenever the entry moves,
    // resizes, shows or hides, and after syncClickAreas().
    void setClickAreas(std::function<QList<QRect>()> areas);
    void syncClickAreas();

private:
    int m_noticeTop = 0;
    std::function<QList<QRect>()> m_clickAreas;
    QList<QPointer<QWidget>> m_hitZones;
};

} // namespace corvana
