/*
 * Checks when an image view turns to its second URL, using a local fake backend that either serves
 * a PNG, serves a body that is no image, or has no route for the path. Each row sets up the
 * routes, waits for loading to end, then compares the requests made and the hint shown.
 */
#include "network_image_test.h"

#include "app/ui_kit/network_image_with_fallback.h"
#include "tests/support/fake_backend.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// Encodes a small red image in memory, so no file is needed. The reply is built by the JSON
// helper, and its content type is then replaced to match the bytes.
FakeReply pngReply()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    FakeReply reply = FakeReply::json(bytes);
    reply.contentType = "image/png";
    return reply;
}

} // namespace

void NetworkImageTest::fallbackOnlyWhenPrimaryFails_data()
{
    QTest::addColumn<int>("primary"); // 0 image, 404, or 1 a body that is no image
    QTest::addColumn<bool>("fallbackLoads");
    QTest::addColumn<bool>("fallbackAsked");
    QTest::addColumn<bool>("hint");
    QTest::newRow("primary loads") << 0 << true << false << false;
    QTest::newRow("primary 404, fallback loads") << 404 << true << true << true;
    QTest::newRow("primary not an image, fallback loads") << 1 << true << true << true;
    QTest::newRow("both fail") << 404 << false << true << false;
}

void NetworkImageTest::fallbackOnlyWhenPrimaryFails()
{
    QFETCH(int, primary);
    QFETCH(bool, fallbackLoads);
    QFETCH(bool, fallbackAsked);
    QFETCH(bool, hint);
    FakeBackend backend;
    // For 404 no route is added, so that row depends on how the backend answers an unknown path.
    if (primary == 0)
        backend.route("GET", QStringLiteral("/full.png"), pngReply());
    else if (primary == 1)
        backend.route("GET", QStringLiteral("/full.png"), FakeReply::json("not an image"));
    if (fallbackLoads)
        backend.route("GET", QStringLiteral("/thumb.png"), pngReply());
    auto *child = new QLabel(QStringLiteral("图"));
    NetworkImageWithFallback view(QUrl(backend.baseUrl() + QStringLiteral("/full.png")),
                                  QUrl(backend.baseUrl() + QStringLiteral("/thumb.png")), child);
    view.resize(400, 300);
    view.show();
    QVERIFY(waitUntil([&] { return !view.isLoading(); }));
    // Tests whether the thumbnail was requested at all, not how often. When both fail it is
    // requested, yet isFallbackInUse() must be false.
    QCOMPARE(backend.countTo(QStringLiteral("/thumb.png")) > 0, fallbackAsked);
    QCOMPARE(view.isFallbackInUse(), hint);
    QCOMPARE(view.hint()->isVisible(), hint);
    QVERIFY(child->isVisible());
    if (hint) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. At a height of 300
        // the hint ends at 252.
        QCOMPARE(view.hint()->geometry().bottom() + 1, view.height() - 48);
        QVERIFY(view.grab().save(artifactPath(QStringLiteral("image-fallback-hint.png"))));
    }
}

#include "moc_network_image_test.cpp"
