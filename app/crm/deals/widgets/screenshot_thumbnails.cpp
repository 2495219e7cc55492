/*
 * Fills a strip with screenshot tiles from one of two sources, picked once at construction by the
 * storage flag. Local files are decoded right in the constructor, while remote thumbnails start as
 * loading and end as shown or failed when their download finishes. A tap on a remote tile opens
 * the viewer; a tap on a local one starts a coroutine that checks the file. Tap callbacks and the
 * download handler hold QPointers, so they do nothing once their strip or tile is gone.
 */
#include "app/crm/deals/widgets/screenshot_thumbnails.h"

#include "app/core/api_errors.h"
#include "app/core/feature_flags.h"
#include "app/core/logger.h"
#include "app/ui_kit/chip_flow_layout.h"
#include "app/crm/contacts/followups/attachment_transfer.h"
#include "app/ui_kit/app_palette.h"
#include "app/ui_kit/glyph_icons.h"
#include "app/ui_kit/image_preview_dialog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace corvana {

namespace {

// Qt applies this to a stall, not to the whole download: a reply is aborted when no bytes move for
// that long. The abort arrives as an error in the finished handler, so the tile turns failed.
constexpr int kThumbnailTimeoutMs = 15'000;

// Bytes that are no readable picture leave the image null, which setImage() turns into the failed
// state.
QImage decodedTile(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

} // namespace

// The two addresses swap places in the call below: the preview takes the thumbnail first. Both are
// strings, so a mix-up would still compile.
DialogRoute *showImageViewerWithThumbnail(QWidget *context, const QString &fullAddress,
                                          const QString &thumbnailAddress)
{
    return showScreenshotPreview(context, thumbnailAddress, fullAddress);
}

// ---------------------------------------------------------------- ThumbnailTile

ThumbnailTile::ThumbnailTile(std::function<void()> onTap, QWidget *parent)
    : Clickable(std::move(onTap), parent)
{
    setFixedSize(tileSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("截图"));
}

// A null image goes to setFailed(), so the shown state always holds a picture and paintEvent()
// never scales from an empty size.
void ThumbnailTile::setImage(const QImage &image)
{
    if (image.isNull()) {
        setFailed();
        return;
    }
    m_image = image;
    m_state = State::shown;
    update();
}

void ThumbnailTile::setFailed()
{
    m_image = QImage();
    m_state = State::failed;
    update();
}

void ThumbnailTile::paintEvent(QPaintEvent *)
{
    const AppPalette &palette = AppPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath inner;
    inner.addRoundedRect(outer.adjusted(1, 1, -1, -1), 2, 2);
    if (m_state == State::shown) {
        // Cover: scale to fill, crop the overflow around the centre.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(outer.size(), Qt::KeepAspectRatioByExpanding);
        // A 1060 × 1950 picture scales to 53 × 97.5 for the 53 × 39 frame. Its top lands at 20 -
        // 48.75 = -28.75, so 29.25 runs over the frame above and below and the clip drops it.
        const QRectF target(outer.center().x() - scaled.width() / 2, outer.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        // The clip has to be undone before the frame is drawn, because the outline lies outside
        // the inner shape and would be cut away.
        p.save();
        p.setClipPath(inner);
        p.drawImage(target, m_image);
        p.restore();
    } else {
        p.fillPath(inner, withAlpha(palette.surface, 0.5));
        if (m_state == State::failed)
            paintGlyph(p, Glyph::photo, QRectF((width() - 14) / 2.0, (height() - 14) / 2.0, 14, 14),
                       palette.textTertiary);
    }
    QPainterPath frame;
    frame.addRoundedRect(outer, 3, 3);
    p.setPen(QPen(withAlpha(palette.border, 0.5), 1));
    p.drawPath(frame);
    if (showsFocusRing())
        paintFocusRing(p, frame, this);
}

// ---------------------------------------------------------------- ScreenshotThumbnails

ScreenshotThumbnails::ScreenshotThumbnails(const Followup &followup, QString baseUrl, QWidget *parent)
    : QWidget(parent)
    , m_local(FeatureFlags::isLocalScreenshotStorage())
{
    auto *flow = new ChipFlowLayout(this, 4);
    flow->setContentsMargins(10, 0, 10, 8);
    if (m_local) {
        // Empty paths are dropped before any tile is built, so m_localPaths and m_tiles match
        // index by index.
        for (const QString &path : followup.localImagePaths)
            if (!path.isEmpty())
                m_localPaths.append(path);
        for (const QString &path : std::as_const(m_localPaths)) {
            QPointer<ScreenshotThumbnails> self(this);
            auto *tile = new ThumbnailTile(
                [self, path] {
                    if (self) {
                        // A QCoro task starts at once and runs on after its Task object is gone,
                        // so the end of this scope does not cancel the check.
                        auto checking = self->checkLocalFile(path);
                        Q_UNUSED(checking);
                    }
                },
                this);
            // A missing or unreadable file reads as a null image, so its tile starts as failed but
            // can still be tapped.
            QImageReader reader(path);
            tile->setImage(reader.read());
            m_tiles.append(tile);
            flow->addWidget(tile);
        }
    } else {
        m_pairs = remotePairs(followup, baseUrl);
        // loadRemote() uses the manager without a check, so it has to exist before the loop below.
        if (!m_pairs.empty())
            m_network = new QNetworkAccessManager(this);
        for (const auto &pair : m_pairs) {
            QPointer<ScreenshotThumbnails> self(this);
            auto *tile = new ThumbnailTile(
                [self, pair] {
                    if (self)
                        showImageViewerWithThumbnail(self, pair.full, pair.thumbnail);
                },
                this);
            m_tiles.append(tile);
            flow->addWidget(tile);
            loadRemote(tile, pair.thumbnail);
        }
    }
    setVisible(!m_tiles.isEmpty());
}

ScreenshotThumbnails::~ScreenshotThumbnails() = default;

// Thumbnails [a, b] with images [A] give the pairs (a, A) and (b, b); images past the last
// thumbnail are ignored.
std::vector<ThumbnailPair> ScreenshotThumbnails::remotePairs(const Followup &f, const QString &baseUrl)
{
    std::vector<ThumbnailPair> pairs;
    auto address = [&baseUrl](const QString &stored) { return attachmentAddress(baseUrl, stored); };
    for (qsizetype i = 0; i < f.thumbnailUrls.size(); ++i) {
        const QString thumbnail = f.thumbnailUrls.at(i);
        const QString full = i < f.imageUrls.size() ? f.imageUrls.at(i) : thumbnail;
        pairs.push_back({address(thumbnail), address(full)});
    }
    if (f.thumbnailUrls.isEmpty() && f.thumbnailUrl && !f.thumbnailUrl->isEmpty())
        pairs.push_back({address(*f.thumbnailUrl), address(f.imageUrl.value_or(*f.thumbnailUrl))});
    return pairs;
}

void ScreenshotThumbnails::loadRemote(ThumbnailTile *tile, const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(kThumbnailTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    QPointer<ThumbnailTile> target(tile);
    connect(reply, &QNetworkReply::finished, this, [reply, target] {
        // Scheduled first so that the early return frees the reply too. The deletion waits for the
        // event loop, so the reply can still be read below.
        reply->deleteLater();
        if (!target)
            return;
        if (reply->error() != QNetworkReply::NoError)
            target->setFailed();
        else
            target->setImage(decodedTile(reply->readAll()));
    });
}

QCoro::Task<> ScreenshotThumbnails::checkLocalFile(QString path)
{
    // The namespace picks the free function; an unqualified call would find this member and
    // recurse. The path is taken by value so that it lives in the coroutine across the wait.
    co_await corvana::checkLocalFile(this, path);
}

// No strip keeps the check: it goes to a free setter, so it is not tied to one instance.
void ScreenshotThumbnails::setExistsCheck(ExistsCheck check)
{
    setLocalFileExistsCheck(std::move(check));
}

} // namespace corvana

#include "moc_screenshot_thumbnails.cpp"
