#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvana {

class DialogRoute;
class IconButton;

// Pan-and-zoom picture: fitted inside the view at scale 1, zoomable 0.5..5,
// clipped to radius 10. A null picture draws nothing.
class ZoomView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal minScale = 0.5;
    static constexpr qreal maxScale = 5.0;

    explicit ZoomView(QWidget *parent = nullptr);

    void setPixmap(const QPixmap &pixmap);
    [[nodiscard]] const QPixmap &pixmap() const { return m_pixmap; }
    void setScale(qreal scale);
    void zoomBy(qreal factor);
    [[nodiscard]] qreal scale() const { return m_scale; }
    [[nodiscard]] QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_pixmap;
    qreal m_scale = 1.0;
    QPointF m_offset;
    QPointF m_dragFrom;
    bool m_dragging = false;
};

// The shared frame of both previews: the picture area 16 pixels inside the
// window and the round close button in its top-right corner.
class ImagePreviewFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ImagePreviewFrame(QWidget *parent = nullptr);

    [[nodiscard]] ZoomView *zoomView() const { return m_view; }
    [[nodiscard]] IconButton *closeButton() const { return m_close; }
    [[nodiscard]] bool showsPlaceholder() const { return m_placeholder; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] QSize sizeHint() const override { return {10000, 10000}; }

Q_SIGNALS:
    void closeRequested();

protected:
    void showPicture(const QPixmap &pixmap);
    void showPlaceholder();
    void setLoading(bool loading);
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ZoomView *m_view;
    IconButton *m_close;
    bool m_placeholder = false;
    bool m_loading = false;
    qreal m_spin = 0;
};

// A picture from a local file (when it exists) or from an address, with the
// thumbnail shown while the full image loads and a placeholder when it fails.
class ImagePreviewDialog : public ImagePreviewFrame
{
    Q_OBJECT
public:
    ImagePreviewDialog(QString imageUrl, QString thumbnailUrl, QString localPath, QWidget *parent = nullptr);
    ~ImagePreviewDialog() override;

private:
    void load();
    void fetch(const QString &address, bool thumbnail);

    QString m_imageUrl;
    QString m_thumbnailUrl;
    QString m_localPath;
    QNetworkAccessManager *m_network = nullptr;
    bool m_fullArrived = false;
};

// A picture already held in memory; bytes that do not decode show nothing.
class ImageBytesPreviewDialog : public ImagePreviewFrame
{
    Q_OBJECT
public:
    explicit ImageBytesPreviewDialog(const QByteArray &bytes, QWidget *parent = nullptr);
};

// The preview of a screenshot the backend keeps: the original, else its
// thumbnail under the banner "云端只保存了缩略图…", else a broken-image box.
// It probes once when it opens.
class ScreenshotImageRef : public ImagePreviewFrame
{
    Q_OBJECT
public:
    ScreenshotImageRef(QString thumbnailUrl, QString originalUrl, QWidget *parent = nullptr);

    [[nodiscard]] bool showsThumbnailOnly() const { return m_thumbnailOnly; }
    // The banner over the thumbnail, shown while only the thumbnail is.
    [[nodiscard]] QWidget *banner() const { return m_banner; }
    [[nodiscard]] const QString &originalUrl() const { return m_original; }
    [[nodiscard]] const QString &thumbnailUrl() const { return m_thumbnail; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fetch(const QString &address, bool original);
    void placeBanner();

    QString m_thumbnail;
    QString m_original;
    QNetworkAccessManager *m_network;
    QWidget *m_banner;
    bool m_thumbnailOnly = false;
};

DialogRoute *showScreenshotPreview(QWidget *context, const QString &thumbnailUrl, const QString &originalUrl);



// The one check before a local picture opens: the preview only when the file
// exists and `view` is still shown; a failing check logs
// "读取本地缩略图存在性失败" (tag "ScreenshotThumbnails") and opens nothing.
QCoro::Task<> checkLocalFile(QWidget *view, QString path);
using LocalFileExistsCheck = std::function<QCoro::Task<bool>(QString path)>;
// Tests: how the file check runs (the default asks off the UI thread).
void setLocalFileExistsCheck(LocalFileExistsCheck check);

// Opens the preview over a black backdrop at alpha 0.87; closes on its button,
// a tap on the backdrop or Escape. Returns the route (owned by the window).
DialogRoute *showImagePreview(QWidget *context, const QString &localPath);
DialogRoute *showImagePreviewDialog(QWidget *context, ImagePreviewFrame *preview);

} // namespace corvana
