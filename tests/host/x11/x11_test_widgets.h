#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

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
