/*
 * Loads, caches and paints one picture cell. The constructor calls load, which settles the cell at
 * once for an empty path or a cached picture and otherwise starts loadInto. That coroutine reads a
 * file or fetches over the network, decodes on a worker thread, then fills the shared cache and
 * hands the picture to the cell if it still exists. A null image stands for failure all along this
 * path.
 */
#include "app/intake/pending_thumbnail.h"

#include "app/core/api_client.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

namespace corvana {

namespace {

// Images are inserted at the default cost of 1, so the limit is 400 pictures, whatever their size
// in bytes; beyond it the least recently used go. QCache has no locking, so the worker functions
// must stay away from it.
QCache<QString, QImage> &cache()
{
    static QCache<QString, QImage> images(400);
    return images;
}

// The size is part of the key, because a picture decoded for a small cell would look blurred in a
// larger one: "a.png@64x54".
QString cacheKey(const QString &path, QSize size)
{
    return path + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// Decoded at twice the cell's size for sharp HiDPI cells, never the whole picture.
QImage decode(QIODevice *device, QSize size)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
        // A 1920x1080 picture for a 64x54 cell must cover 128x108 and is decoded at 192x108. A
        // 100x80 one would grow to 135x108, so it is read as it is, as is a picture whose size the
        // reader cannot tell beforehand.
        const QSize target = full.scaled(size * 2, Qt::KeepAspectRatioByExpanding);
        if (target.width() < full.width())
            reader.setScaledSize(target);
    }
    return reader.read();
}

QImage decodeFile(const QString &path, QSize size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(&file, size);
}

QImage decodeBytes(const QByteArray &bytes, QSize size)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, size);
}

QNetworkAccessManager &network()
{
    static auto *manager = new QNetworkAccessManager;
    return *manager;
}

// Takes everything by value, since the cell may be deleted during a wait. The picture is cached
// even then, for the next cell with that path and size. Failures are not cached, so a new cell
// tries again.
QCoro::Task<> loadInto(QPointer<PendingThumbnail> cell, QString path, bool local, QSize size,
                       std::function<void(PendingThumbnail *, QImage)> done)
{
    QImage image;
    if (local) {
        auto decoding = QtConcurrent::run(decodeFile, path, size);
        image = co_await decoding;
    } else {
        QNetworkRequest request(QUrl(ApiClient::instance().baseUrl() + path));
        request.setTransferTimeout(15000);
        std::unique_ptr<QNetworkReply> reply(network().get(request));
        co_await qCoro(reply.get()).waitForFinished();
        if (reply->error() == QNetworkReply::NoError) {
            const QByteArray bytes = reply->readAll();
            auto decoding = QtConcurrent::run(decodeBytes, bytes, size);
            image = co_await decoding;
        }
    }
    if (!image.isNull())
        cache().insert(cacheKey(path, size), new QImage(image));
    if (cell)
        done(cell, image);
}

} // namespace

PendingThumbnail::PendingThumbnail(QString path, bool local, QSize size, std::function<void()> onTap,
                                   QWidget *parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_local(local)
    , m_size(size)
    , m_onTap(std::move(onTap))
{
    setFixedSize(size);
    setAccessibleName(QStringLiteral("截图缩略图"));
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    load();
}

int PendingThumbnail::cachedCount()
{
    return int(cache().count());
}

void PendingThumbnail::clearCache()
{
    cache().clear();
}

void PendingThumbnail::load()
{
    if (m_path.isEmpty()) {
        m_state = State::failed;
        return;
    }
    // The cache owns this pointer and may drop it at a later insert, so the cell keeps its own
    // copy.
    if (const QImage *known = cache().object(cacheKey(m_path, m_size))) {
        m_image = *known;
        m_state = State::shown;
        return;
    }
    auto loading = loadInto(QPointer(this), m_path, m_local, m_size, [](PendingThumbnail *cell, QImage image) {
        cell->m_image = std::move(image);
        cell->m_state = cell->m_image.isNull() ? State::failed : State::shown;
        cell->update();
    });
}

void PendingThumbnail::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    p.fillRect(rect(), palette.surfaceRaised);
    if (m_state == State::shown) {
        // Fills the cell and centres the overflow: 192x108 in a 64x54 cell becomes 96x54 at x =
        // -16, and the clip hides 16 pixels on each side.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawImage(target, m_image);
        return;
    }
    const int side = std::min(width(), height()) / 2;
    paintGlyph(p, Glyph::photo, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
               palette.textTertiary);
}

void PendingThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the cell is no tap. Without a handler the event goes to the base class,
    // which leaves it to the parent, so a clickable card around the cell still gets it. Nothing of
    // the cell is used after the callback.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        m_onTap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace corvana

#include "moc_pending_thumbnail.cpp"
