/*
 * Shows pictures from a file, from memory or from the network in a view that zooms and pans.
 * ImagePreviewFrame holds the view, the close button and the placeholder and loading states; its
 * subclasses choose the picture and report through showPicture, showPlaceholder and setLoading.
 * Network replies come back through the event loop, so the frame is usable while they are under
 * way. The free functions put a frame into a dialog route, where the close button and a dismissal
 * end in the same callback, and checkLocalFile looks for the file before it opens a preview.
 */
#include "app/ui_kit/image_preview_dialog.h"

#include "app/core/api_errors.h"
#include "app/core/json.h"
#include "app/core/logger.h"

#include "app/ui_kit/dialog_frame.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/icon_button.h"
#include "app/ui_kit/motion.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace corvana {

namespace {
constexpr int kTransferTimeoutMs = 30000;
const QColor kBackdrop = QColor::fromRgba(0xDD000000);
const QColor kCloseCircle = QColor::fromRgba(0x8A000000);
const QColor kPlaceholderFill = QColor::fromRgba(0xFF212121);

// Gives a null pixmap when the bytes are not a readable image, which ImagePreviewDialog::fetch
// treats like a failed request.
QPixmap decode(const QByteArray &bytes)
{
    QPixmap pm;
    pm.loadFromData(bytes);
    return pm;
}
} // namespace

// ---- ZoomView

ZoomView::ZoomView(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("图片预览"));
    setCursor(Qt::OpenHandCursor);
}

void ZoomView::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    // Each new picture starts fitted and centred, so zoom and pan applied to a thumbnail are
    // dropped when the full image replaces it.
    m_scale = 1.0;
    m_offset = {};
    update();
}

void ZoomView::setScale(qreal scale)
{
    m_scale = qBound(minScale, scale, maxScale);
    update();
}

void ZoomView::zoomBy(qreal factor)
{
    setScale(m_scale * factor);
}

QRectF ZoomView::pictureRect() const
{
    if (m_pixmap.isNull())
        return {};
    const QSizeF image = QSizeF(m_pixmap.size()) / m_pixmap.devicePixelRatio();
    // Fitted inside without cropping (never enlarged beyond the view).
    QSizeF fitted = image.scaled(size(), Qt::KeepAspectRatio);
    // A 1600 by 900 picture in an 800 by 800 view is fitted to 800 by 450; at scale 2 it becomes
    // 1600 by 900 around the same centre.
    fitted *= m_scale;
    // The offset is added after scaling, so it is in view pixels and zooming leaves the picture's
    // centre where it was dragged.
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    return QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(),
                  fitted.height());
}

void ZoomView::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = pictureRect();
    QPainterPath clip;
    // The clip follows the picture, not the view, so the corners stay rounded by the same radius
    // at different scales.
    clip.addRoundedRect(target, 10, 10);
    p.setClipPath(clip);
    p.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
}

void ZoomView::wheelEvent(QWheelEvent *event)
{
    // A common wheel notch reports 120, so one notch up multiplies the scale by 1.15 and one down
    // divides by it. The power makes two half notches equal to a whole one.
    const qreal steps = event->angleDelta().y() / 120.0;
    zoomBy(std::pow(1.15, steps));
    event->accept();
}

void ZoomView::mousePressEvent(QMouseEvent *event)
{
    m_dragging = true;
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ZoomView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_offset += event->position() - m_dragFrom;
    // Moves the start along, so the next delta counts from this event and not from the press.
    m_dragFrom = event->position();
    update();
}

void ZoomView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

// ---- ImagePreviewFrame

ImagePreviewFrame::ImagePreviewFrame(QWidget *parent)
    : QWidget(parent)
    , m_view(new ZoomView(this))
    , m_close(new IconButton(Glyph::close, 16, &AppPalette::textPrimary, this))
{
    m_close->setHitSize(QSize(32, 32));
    m_close->setFixedColors(Qt::white, kCloseCircle);
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setOnTap([this] { Q_EMIT closeRequested(); });
    auto *spinner = new QTimer(this);
    spinner->setInterval(30);
    connect(spinner, &QTimer::timeout, this, [this] {
        // 12 degrees every 30 ms make a full turn in about 900 ms. The timer keeps running after
        // loading ends; only the repaints stop.
        m_spin = std::fmod(m_spin + 12, 360);
        if (m_loading)
            update();
    });
    // With animations off the angle stays at 0, and the ring is still drawn while loading, just
    // motionless.
    if (motion::animationsEnabled())
        spinner->start();
}

void ImagePreviewFrame::showPicture(const QPixmap &pixmap)
{
    // The loading state is left alone, because a thumbnail can be shown while the full image is
    // still on its way.
    m_placeholder = false;
    m_view->setPixmap(pixmap);
    update();
}

void ImagePreviewFrame::showPlaceholder()
{
    m_placeholder = true;
    // The view is a child and paints over the frame, so a picture left in it would cover the
    // placeholder.
    m_view->setPixmap({});
    update();
}

void ImagePreviewFrame::setLoading(bool loading)
{
    m_loading = loading;
    update();
}

void ImagePreviewFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    m_close->move(width() - 6 - m_close->width(), 6);
    // The view covers the whole frame, so the button has to stay above it to be seen and clicked.
    m_close->raise();
}

void ImagePreviewFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_placeholder) {
        const QRectF block((width() - 400) / 2.0, (height() - 300) / 2.0, 400, 300);
        QPainterPath clip;
        clip.addRoundedRect(block, 10, 10);
        p.fillPath(clip, kPlaceholderFill);
        paintGlyph(p, Glyph::brokenImage, QRectF(block.center() - QPointF(24, 24), QSizeF(48, 48)),
                   QColor(255, 255, 255, qRound(0.54 * 255)));
    }
    if (m_loading) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
        // drawArc counts in sixteenths of a degree, counter-clockwise when positive; the negated
        // angle turns the three-quarter ring clockwise.
        p.drawArc(ring, qRound(-m_spin * 16), 270 * 16);
    }
}

// ---- ImagePreviewDialog

ImagePreviewDialog::ImagePreviewDialog(QString imageUrl, QString thumbnailUrl, QString localPath, QWidget *parent)
    : ImagePreviewFrame(parent)
    , m_imageUrl(std::move(imageUrl))
    , m_thumbnailUrl(std::move(thumbnailUrl))
    , m_localPath(std::move(localPath))
{
    load();
}

ImagePreviewDialog::~ImagePreviewDialog() = default;

// An existing local file wins and nothing is fetched. A missing one falls through to the
// addresses, and without a full-image address the placeholder is shown, even if there is a
// thumbnail address.
void ImagePreviewDialog::load()
{
    if (!m_localPath.isEmpty() && QFileInfo::exists(m_localPath)) {
        QImageReader reader(m_localPath);
        const QImage image = reader.read();
        // A corrupt file shows the placeholder, not an error.
        if (image.isNull())
            showPlaceholder();
        else
            showPicture(QPixmap::fromImage(image));
        return;
    }
    if (m_imageUrl.isEmpty()) {
        showPlaceholder();
        return;
    }
    m_network = new QNetworkAccessManager(this);
    setLoading(true);
    // Both requests run at once and may finish in either order, which is why m_fullArrived exists.
    if (!m_thumbnailUrl.isEmpty())
        fetch(m_thumbnailUrl, true);
    fetch(m_imageUrl, false);
}

void ImagePreviewDialog::fetch(const QString &address, bool thumbnail)
{
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // With `this` as the context, the handler is dropped when the dialog is destroyed, so a late
    // reply cannot reach a dead object.
    connect(reply, &QNetworkReply::finished, this, [this, reply, thumbnail] {
        // Deferred, because the reply is still emitting the signal that led here.
        reply->deleteLater();
        const QPixmap pm = reply->error() == QNetworkReply::NoError ? decode(reply->readAll()) : QPixmap();
        if (thumbnail) {
            // A failed thumbnail leaves only the progress ring.
            if (!m_fullArrived && !pm.isNull())
                showPicture(pm);
            return;
        }
        // Set even if the full image failed, so that a late thumbnail does not replace the
        // placeholder. In the other order, a failed full image replaces a thumbnail already shown.
        m_fullArrived = true;
        setLoading(false);
        if (pm.isNull())
            showPlaceholder();
        else
            showPicture(pm);
    });
}

// ---- ImageBytesPreviewDialog

ImageBytesPreviewDialog::ImageBytesPreviewDialog(const QByteArray &bytes, QWidget *parent)
    : ImagePreviewFrame(parent)
{
    showPicture(decode(bytes));
}

DialogRoute *showImagePreviewDialog(QWidget *context, ImagePreviewFrame *preview)
{
    auto *route = new DialogRoute(context);
    // Becomes null once the route is destroyed, so a close that comes later does nothing.
    QPointer<DialogRoute> guard(route);
    auto close = [guard] {
        if (guard)
            guard->finish(0);
    };
    route->setBackdrop(kBackdrop);
    route->setContentMargin(16);
    route->setContent(preview);
    // Both ways of closing are wired before present(), so they work from the moment the preview
    // appears.
    QObject::connect(preview, &ImagePreviewFrame::closeRequested, route, close);
    route->setOnDismiss(close);
    route->present();
    return route;
}

DialogRoute *showImagePreview(QWidget *context, const QString &localPath)
{
    return showImagePreviewDialog(context, new ImagePreviewDialog({}, {}, localPath));
}

// ---- ScreenshotImageRef

namespace {

// White text on a translucent black rounded box, above the picture.
class ThumbnailOnlyBanner : public QWidget
{
public:
    explicit ThumbnailOnlyBanner(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("thumbnailOnlyBanner"));
        // Lets presses and drags through to the picture under the banner.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = font();
        f.setPixelSize(13);
        setFont(f);
    }
    static QString text() { return QStringLiteral("云端只保存了缩略图，原图不可用，放大后会模糊"); }
    QSize sizeHint() const override
    {
        const QSize t = fontMetrics().size(0, text());
        // Leaves 14 pixels at each side and 8 above and below, as the text is drawn centred. The
        // constructor sets the font first, so the metrics match what is painted.
        return {t.width() + 28, t.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, QColor(0, 0, 0, 160));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

ScreenshotImageRef::ScreenshotImageRef(QString thumbnailUrl, QString originalUrl, QWidget *parent)
    : ImagePreviewFrame(parent)
    , m_thumbnail(std::move(thumbnailUrl))
    , m_original(std::move(originalUrl))
    , m_network(new QNetworkAccessManager(this))
    , m_banner(new ThumbnailOnlyBanner(this))
{
    setObjectName(QStringLiteral("screenshotImageRef"));
    m_banner->hide();
    setLoading(true);
    fetch(m_original, true);
}

// Runs at most twice, one request after the other: first the original, then the thumbnail with
// `original` false, so a failed thumbnail cannot start another round.
void ScreenshotImageRef::fetch(const QString &address, bool original)
{
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, original] {
        reply->deleteLater();
        QPixmap picture;
        if (reply->error() == QNetworkReply::NoError)
            picture.loadFromData(reply->readAll());
        // Data that arrives but does not decode leaves the pixmap null as well, and so counts as a
        // failure like a network error.
        if (!picture.isNull()) {
            setLoading(false);
            m_thumbnailOnly = !original;
            showPicture(picture);
            m_banner->setVisible(m_thumbnailOnly);
            placeBanner();
            return;
        }
        // The ring keeps turning during the fallback, since loading ends only with a picture or
        // with the last failure.
        if (original && !m_thumbnail.isEmpty()) {
            fetch(m_thumbnail, false);
            return;
        }
        setLoading(false);
        showPlaceholder();
    });
}

void ScreenshotImageRef::resizeEvent(QResizeEvent *event)
{
    // The base class places the view and raises the close button first; the banner is raised after
    // that, so it lies above the picture.
    ImagePreviewFrame::resizeEvent(event);
    placeBanner();
}

void ScreenshotImageRef::placeBanner()
{
    const QSize size = m_banner->sizeHint();
    // Centred, with its lower edge 48 pixels above the frame's: a 300 by 32 banner in an 800 by
    // 600 frame goes to x 250, y 520.
    m_banner->setGeometry((width() - size.width()) / 2, height() - 48 - size.height(), size.width(), size.height());
    m_banner->raise();
}

DialogRoute *showScreenshotPreview(QWidget *context, const QString &thumbnailUrl, const QString &originalUrl)
{
    return showImagePreviewDialog(context, new ScreenshotImageRef(thumbnailUrl, originalUrl));
}



namespace {

// Returned by reference so that setLocalFileExistsCheck can replace it. It starts empty, and while
// it is empty checkLocalFile uses the thread-pool check; setting an empty function brings that
// back.
LocalFileExistsCheck &existsCheck()
{
    static LocalFileExistsCheck check;
    return check;
}

// Not a coroutine: GCC 12 mishandles capturing lambdas in coroutine bodies.
QFuture<bool> existsFuture(const QString &path)
{
    // Asks on a pool thread, so a slow disk does not stall the interface. The path is copied into
    // the lambda, which may outlive the caller's string.
    return QtConcurrent::run([path] { return QFileInfo::exists(path); });
}

// Takes the path by value: the coroutine keeps its own copy, where a reference could dangle after
// the first suspension.
QCoro::Task<bool> fileExistsOffThread(QString path)
{
    auto future = existsFuture(path);
    co_return co_await future;
}

} // namespace

void setLocalFileExistsCheck(LocalFileExistsCheck check)
{
    existsCheck() = std::move(check);
}

QCoro::Task<> checkLocalFile(QWidget *view, QString path)
{
    // The view may be destroyed while the check is awaited; the guarded pointer then reads as
    // null.
    QPointer<QWidget> self(view);
    bool exists = false;
    try {
        // Starting the check and awaiting it are both inside the try, so an exception thrown at
        // once and one carried by the task end in the same log entry.
        auto checking = existsCheck() ? existsCheck()(path) : fileExistsOffThread(path);
        exists = co_await checking;
    } catch (...) {
        Logger::warning(QStringLiteral("读取本地缩略图存在性失败"), QStringLiteral("ScreenshotThumbnails"),
                        Json{{"error", json::toStd(describeException(std::current_exception()))}});
        co_return;
    }
    // Tested after the wait, because the view may have been hidden or destroyed meanwhile; `self`
    // comes before isVisible() so that a null pointer is not used.
    if (exists && self && self->isVisible())
        showImagePreview(self, path);
}

} // namespace corvana

#include "moc_image_preview_dialog.cpp"
