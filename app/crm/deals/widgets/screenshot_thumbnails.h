#pragma once

#include "app/crm/contacts/followups/followup.h"
#include "app/ui_kit/clickable.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QNetworkAccessManager;

namespace corvana {

class DialogRoute;

// The full-screen picture of a remote screenshot: the full one, else its
// thumbnail under the thumbnail-only banner.
DialogRoute *showImageViewerWithThumbnail(QWidget *context, const QString &fullAddress,
                                          const QString &thumbnailAddress);

// A thumbnail address and the full picture it opens.
struct ThumbnailPair
{
    QString thumbnail;
    QString full;
    bool operator==(const ThumbnailPair &) const = default;
};

// One 54 × 40 screenshot tile; a picture that does not load shows a grey box
// with an image icon.
class ThumbnailTile : public Clickable
{
    Q_OBJECT
public:
    enum class State { loading, shown, failed };
    static constexpr QSize tileSize{54, 40};

    explicit ThumbnailTile(std::function<void()> onTap, QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void setFailed();
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] QSize sizeHint() const override { return tileSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    State m_state = State::loading;
    QImage m_image;
};

// The strip of a follow-up card's screenshots: the local files while
// screenshots are kept on the device, else the server's thumbnails. A tap
// opens the picture; a local one only when its file still exists.
class ScreenshotThumbnails : public QWidget
{
    Q_OBJECT
public:
    using ExistsCheck = std::function<QCoro::Task<bool>(QString path)>;

    ScreenshotThumbnails(const Followup &followup, QString baseUrl, QWidget *parent = nullptr);
    ~ScreenshotThumbnails() override;

    // `thumbnail_urls` with their `image_urls` (the thumbnail again when a full
    // one is missing); only without them the single `thumbnail_url`.
    [[nodiscard]] static std::vector<ThumbnailPair> remotePairs(const Followup &followup, const QString &baseUrl);

    [[nodiscard]] bool isLocal() const { return m_local; }
    [[nodiscard]] QList<ThumbnailTile *> tiles() const { return m_tiles; }
    [[nodiscard]] const std::vector<ThumbnailPair> &pairs() const { return m_pairs; }
    [[nodiscard]] const QStringList &localPaths() const { return m_localPaths; }

    // The tap on a local tile: the one free checkLocalFile over this strip.
    QCoro::Task<> checkLocalFile(QString path);

    // Tests: how the file check runs (the default asks off the UI thread).
    static void setExistsCheck(ExistsCheck check);

private:
    void loadRemote(ThumbnailTile *tile, const QString &address);

    bool m_local = false;
    std::vector<ThumbnailPair> m_pairs;
    QStringList m_localPaths;
    QList<ThumbnailTile *> m_tiles;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace corvana
