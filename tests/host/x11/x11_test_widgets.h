#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace corvana::host::test {

// A plain coloured window that nothing places (there is no window manager).
class Swatch : public QWidget
{
public:
    explicit Swatch(const QColor &colour)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
        , m_colour(colour)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// Returns once the server has handled every request sent so far. Input a
// client posts and then disconnects at once may be dropped: a client that
// posts input waits for this before it leaves.
inline void waitForServer(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

inline void saveArtifact(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("CORVANA_TEST_ARTIFACTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name);
}

inline QString ratioTag()
{
    return QStringLiteral("dpr") + QString::number(qRound(QGuiApplication::primaryScreen()->devicePixelRatio()));
}

} // namespace corvana::host::test
