/*
 * Downloads and decodes images in coroutines, and probes in the background whether a widget's
 * primary image can be had. The widget's constructor starts load(), which tries the primary URL
 * and, if that fails, the fallback; the decoded pictures are dropped and just the success flags
 * count. The hint bubble lies outside the layout and is placed by hand, on resize and right before
 * it is shown.
 */
#include "app/ui_kit/network_image_with_fallback.h"

#include "app/ui_kit/text_styles.h"

#include <QBuffer>
#include <QGridLayout>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace corvana {

QCoro::Task<QImage> fetchNetworkImage(QNetworkAccessManager &network, QUrl url)
{
    // A default-constructed QUrl is invalid too, so a missing address counts as a failed load and
    // sends no request.
    if (!url.isValid())
        co_return QImage();
    QNetworkRequest request(url);
    // Milliseconds without any data moving; the reply then finishes with an error and the caller
    // gets a null image.
    request.setTransferTimeout(15000);
    // The coroutine resumes from within the reply's own finished signal, where a direct delete
    // would destroy the sender under its emit; hence deleteLater().
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network.get(request),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
    auto finishing = qCoro(reply.get()).waitForFinished();
    co_await finishing;
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    co_return reader.read();
}

QCoro::Task<bool> preloadNetworkImage(QNetworkAccessManager &network, QUrl url)
{
    auto fetching = fetchNetworkImage(network, std::move(url));
    const QImage image = co_await fetching;
    co_return !image.isNull();
}

// Not owned by a widget: a load outliving its view ends quietly.
QNetworkAccessManager &sharedImageNetwork()
{
    // Created on first use and left alive until the process ends, so no load has its manager
    // destroyed at static teardown.
    static QNetworkAccessManager *network = new QNetworkAccessManager;
    return *network;
}

namespace {

// Small white text on a rounded, half-transparent black box; no action.
class HintBubble : public QWidget
{
public:
    HintBubble(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(m_text);
    }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Must use the same text style as paintEvent(), or the text outgrows its box. The extra 24
        // and 12 give 12 px at each side and 6 px above and below.
        const QFontMetrics metrics(textStyle(12, 500, Qt::white).font);
        return {metrics.horizontalAdvance(m_text) + 24, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(rect(), 8, 8);
        const TextStyle style = textStyle(12, 500, Qt::white);
        p.setFont(style.font);
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

NetworkImageWithFallback::NetworkImageWithFallback(QUrl primary, QUrl fallback, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_primary(std::move(primary))
    , m_fallback(std::move(fallback))
{
    auto *stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    if (child)
        stack->addWidget(child, 0, 0);
    auto *hint = new HintBubble(QStringLiteral("云端只保存了缩略图，原图不可用，放大后会模糊"), this);
    hint->setObjectName(QStringLiteral("fallbackHint"));
    hint->hide();
    m_hint = hint;
    // Comes last because the task starts running at once: with two invalid URLs it reaches its end
    // inside this constructor, and placeHint() needs m_hint set. Dropping the task object does not
    // cancel the load.
    auto loading = load();
    (void)loading;
}

void NetworkImageWithFallback::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHint();
}

// Centred, with its lower edge 48 px above the widget's. In a 400 x 300 widget a 200 x 30 hint
// lands at x = 100, y = 300 - 48 - 30 = 222.
void NetworkImageWithFallback::placeHint()
{
    m_hint->resize(m_hint->sizeHint());
    m_hint->move((width() - m_hint->width()) / 2, height() - 48 - m_hint->height());
}

NetworkImageWithFallback::~NetworkImageWithFallback() = default;

QCoro::Task<> NetworkImageWithFallback::load()
{
    // The widget may be deleted during either wait, so `self` is checked after each co_await
    // before a member is touched.
    QPointer<NetworkImageWithFallback> self(this);
    auto primary = preloadNetworkImage(sharedImageNetwork(), m_primary);
    const bool primaryLoaded = co_await primary;
    if (!self)
        co_return;
    if (primaryLoaded) {
        m_loading = false;
        co_return;
    }
    auto fallback = preloadNetworkImage(sharedImageNetwork(), m_fallback);
    const bool fallbackLoaded = co_await fallback;
    if (!self)
        co_return;
    // When both loads fail, loading still ends, but the hint stays hidden and isFallbackInUse()
    // stays false.
    m_loading = false;
    if (fallbackLoaded) {
        m_fallbackInUse = true;
        placeHint();
        m_hint->show();
        m_hint->raise();
        update();
    }
}

} // namespace corvana

#include "moc_network_image_with_fallback.cpp"
