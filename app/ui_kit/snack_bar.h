#pragma once

#include "app/ui_kit/overlay_entry.h"

#include <QString>

#include <chrono>

class QTimer;

namespace corvana {

// A short message floating at the bottom centre of the window; it goes by
// itself after its time.
class SnackBar : public OverlayEntry
{
    Q_OBJECT
public:
    SnackBar(QWidget *context, QString message, std::chrono::milliseconds duration);
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] QTimer *timer() const { return m_timer; }

    // None when `context` has no window to float over.
    static SnackBar *show(QWidget *context, const QString &message,
                          std::chrono::milliseconds duration = std::chrono::seconds(4));

protected:
    void relayout() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_message;
    QTimer *m_timer;
};

} // namespace corvana
