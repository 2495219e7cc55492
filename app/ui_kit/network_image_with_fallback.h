#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace corvana {

// Fetches `url` and decodes its first frame; a null image when either failed.
QCoro::Task<QImage> fetchNetworkImage(QNetworkAccessManager &network, QUrl url);
// True when fetchNetworkImage would give an image.
QCoro::Task<bool> preloadNetworkImage(QNetworkAccessManager &network, QUrl url);
// One manager for loads that no widget owns (thumbnails, previews).
[[nodiscard]] QNetworkAccessManager &sharedImageNetwork();

// Draws the child as given; only when the primary image cannot be loaded and
// the fallback can, a hint says that the cloud keeps just the thumbnail. The
// child's picture is never exchanged.
class NetworkImageWithFallback : public QWidget
{
    Q_OBJECT
public:
    NetworkImageWithFallback(QUrl primary, QUrl fallback, QWidget *child, QWidget *parent = nullptr);
    ~NetworkImageWithFallback() override;

    [[nodiscard]] bool isFallbackInUse() const { return m_fallbackInUse; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] QWidget *hint() const { return m_hint; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void placeHint();

    QUrl m_primary;
    QUrl m_fallback;
    QWidget *m_hint;
    bool m_fallbackInUse = false;
    bool m_loading = true;
};

} // namespace corvana
