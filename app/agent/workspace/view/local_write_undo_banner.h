#pragma once

#include "app/core/date_time.h"
#include "app/ui_kit/overlay_entry.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace corvana {

class CorvanaButton;
class IconButton;
class StyledLabel;

// What the banner may take back: the newest undo entry when it appeared. A
// later write (also one without a banner) changes the newest entry.
struct UndoBannerMark
{
    qsizetype count = 0;
    DateTime at;
    QString targetId;
    QString tool;
};

// The five-minute undo of a confirmed on-device write, one per process. Its
// timer and both controls go through one dismiss that runs once.
class LocalWriteUndoBanner : public OverlayEntry
{
    Q_OBJECT
public:
    static constexpr int kLifetimeMs = 300000;

    LocalWriteUndoBanner(QWidget *context, const QString &title, std::function<void()> onUndo);
    ~LocalWriteUndoBanner() override;

    // The banner shown now, if any.
    [[nodiscard]] static LocalWriteUndoBanner *current();
    void dismiss();

    [[nodiscard]] StyledLabel *titleLabel() const { return m_title; }
    [[nodiscard]] StyledLabel *messageLabel() const { return m_message; }
    [[nodiscard]] CorvanaButton *undoButton() const { return m_undo; }
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    [[nodiscard]] QTimer *lifetimeTimer() { return &m_timer; }

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;

private:
    StyledLabel *m_title;
    StyledLabel *m_message;
    CorvanaButton *m_undo;
    IconButton *m_close;
    QTimer m_timer;
    bool m_dismissed = false;
};

// The banner for a confirmation's done text, or a success toast when the
// executor holds no undo entry. It ends with `page`.
void showUndoBanner(QWidget *page, const QString &title);
// The banner's undo: only while the entry it was shown for is still the newest.
QCoro::Task<> undoFromBanner(QPointer<QWidget> page, UndoBannerMark mark);

} // namespace corvana
