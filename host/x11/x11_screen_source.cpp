#include "host/x11/x11_screen_source.h"

#include "host/x11/x11_connection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QTimer>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace corvana::host {

namespace {

ScreenInfo describe(QScreen *screen)
{
    ScreenInfo info;
    info.name = screen->name();
    info.geometry = screen->geometry();
    info.availableGeometry = screen->availableGeometry();
    info.devicePixelRatio = screen->devicePixelRatio();
    info.primary = screen == QGuiApplication::primaryScreen();
    info.screen = screen;
    return info;
}

// The root's pixels can be taken as they are only when they are 32-bit
// little-endian 0x??RRGGBB, the layout of QImage::Format_RGB32 less its alpha.
bool rootIsRgb32(xcb_connection_t *connection, const xcb_screen_t &root)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    if (root.root_depth != 24 && root.root_depth != 32)
        return false;
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == root.root_depth)
            thirtyTwoBits = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    if (!thirtyTwoBits)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(&root); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == root.root_visual)
                return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0x00ff00
                    && visuals.data->blue_mask == 0x0000ff;
    return false;
}

} // namespace

// Root rectangles through one MIT-SHM segment: the server writes the pixels
// into memory this process maps, instead of sending megabytes a frame over the
// socket (most of a long-capture frame's time). The segment is kept while
// frames keep coming and let go a moment after the last. A server without the
// extension, or one that cannot map our segment (a display on another host),
// turns it off for good; a grab it refuses answers null for that grab alone.
// Main thread only, as the toolkit's grab.
class X11ScreenSource::SharedMemoryGrab
{
public:
    SharedMemoryGrab()
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(2000);
        QObject::connect(&m_idle, &QTimer::timeout, &m_idle, [this] { release(); });
    }
    ~SharedMemoryGrab() { release(); }
    SharedMemoryGrab(const SharedMemoryGrab &) = delete;
    SharedMemoryGrab &operator=(const SharedMemoryGrab &) = delete;

    QImage grab(const QRect &native)
    {
        if (m_off || native.isEmpty() || !usable())
            return {};
        if (!QRect(0, 0, m_rootWidth, m_rootHeight).contains(native))
            return {};
        const qsizetype bytes = qsizetype(native.width()) * native.height() * 4;
        if (!ensureSegment(bytes))
            return {};
        xcb_generic_error_t *error = nullptr;
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(
            m_connection,
            xcb_shm_get_image(m_connection, m_root, int16_t(native.x()), int16_t(native.y()), uint16_t(native.width()),
                              uint16_t(native.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
            &error);
        std::free(error);
        m_idle.start();
        if (!reply)
            return {};
        std::free(reply);
        QImage image(native.size(), QImage::Format_RGB32);
        if (image.isNull())
            return {};
        // The server leaves the pad byte as it likes; RGB32 wants it opaque.
        const auto *source = static_cast<const quint32 *>(m_address);
        const qsizetype width = native.width();
        const qsizetype stride = image.bytesPerLine() / 4;
        auto *target = reinterpret_cast<quint32 *>(image.bits());
        for (int y = 0; y < native.height(); ++y) {
            const quint32 *from = source + y * width;
            quint32 *to = target + y * stride;
            for (qsizetype x = 0; x < width; ++x)
                to[x] = from[x] | 0xff000000u;
        }
        return image;
    }

private:
    bool usable()
    {
        xcb_connection_t *connection = qtConnection();
        if (connection != m_connection) {
            release();
            m_connection = connection;
            m_checked = false;
        }
        if (m_checked)
            return true;
        if (!m_connection || xcb_connection_has_error(m_connection)) {
            m_off = true;
            return false;
        }
        const xcb_query_extension_reply_t *shm = xcb_get_extension_data(m_connection, &xcb_shm_id);
        const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        if (!shm || !shm->present || !roots.rem || !rootIsRgb32(m_connection, *roots.data)) {
            m_off = true;
            return false;
        }
        m_root = roots.data->root;
        m_rootWidth = roots.data->width_in_pixels;
        m_rootHeight = roots.data->height_in_pixels;
        m_checked = true;
        return true;
    }

    bool ensureSegment(qsizetype bytes)
    {
        if (m_address && m_size >= bytes)
            return true;
        release();
        const int id = shmget(IPC_PRIVATE, size_t(bytes), IPC_CREAT | 0600);
        if (id < 0) {
            m_off = true;
            return false;
        }
        void *address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void *>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            m_off = true;
            return false;
        }
        const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
        xcb_generic_error_t *error =
            xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, segment, uint32_t(id), 0));
        // Marked for removal at once: the segment goes with the last detach,
        // even when this process ends without one.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            m_off = true;
            return false;
        }
        m_segment = segment;
        m_address = address;
        m_size = bytes;
        return true;
    }

    void release()
    {
        m_idle.stop();
        if (!m_address)
            return;
        if (m_connection && qtConnection() == m_connection && !xcb_connection_has_error(m_connection)) {
            xcb_shm_detach(m_connection, m_segment);
            xcb_flush(m_connection);
        }
        shmdt(m_address);
        m_address = nullptr;
        m_size = 0;
    }

    QTimer m_idle;
    xcb_connection_t *m_connection = nullptr;
    bool m_checked = false;
    bool m_off = false;
    xcb_window_t m_root = 0;
    int m_rootWidth = 0;
    int m_rootHeight = 0;
    xcb_shm_seg_t m_segment = 0;
    void *m_address = nullptr;
    qsizetype m_size = 0;
};

X11ScreenSource::X11ScreenSource()
    : m_sharedGrab(std::make_unique<SharedMemoryGrab>())
{
}

X11ScreenSource::~X11ScreenSource() = default;

QString X11ScreenSource::platformName() const
{
    return QGuiApplication::platformName();
}

QList<ScreenInfo> X11ScreenSource::screens() const
{
    QList<ScreenInfo> all;
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        all.append(describe(screen));
    return all;
}

QPoint X11ScreenSource::pointerPosition() const
{
    return QCursor::pos();
}

std::optional<ScreenInfo> X11ScreenSource::screenUnderPointer() const
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return describe(screen);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return describe(screen);
    const auto screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        return describe(screens.first());
    return std::nullopt;
}

QImage X11ScreenSource::grab(const ScreenInfo &screen, const QRect &logicalRect)
{
    if (!screen.screen || logicalRect.isEmpty())
        return {};
    const qreal ratio = screen.devicePixelRatio;
    const QPoint origin = screen.geometry.topLeft();
    // A screen keeps its native top-left; the rest of the rectangle scales.
    const QPointF offset = QPointF(logicalRect.topLeft() - origin) * ratio;
    const QRect native(origin + offset.toPoint(), (QSizeF(logicalRect.size()) * ratio).toSize());
    if (QImage shared = m_sharedGrab->grab(native); !shared.isNull()) {
        shared.setDevicePixelRatio(ratio);
        return shared;
    }
    if (origin.isNull() || qFuzzyCompare(ratio, 1.0)) {
        // The toolkit scales the rectangle by the screen's ratio, which is exact
        // for a screen at the root's origin.
        const QPixmap pixmap =
            screen.screen->grabWindow(0, logicalRect.x(), logicalRect.y(), logicalRect.width(), logicalRect.height());
        if (pixmap.isNull())
            return {};
        return pixmap.toImage();
    }
    QImage image = grabDesktop(native);
    image.setDevicePixelRatio(ratio);
    return image;
}

QImage X11ScreenSource::grabDesktop(const QRect &nativeRect)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary || nativeRect.isEmpty())
        return {};
    if (QImage shared = m_sharedGrab->grab(nativeRect); !shared.isNull())
        return shared;
    // The whole root at device pixels (a negative size asks for all of it), then
    // the monitors' box out of it: no rounding through any screen's ratio.
    const QPixmap root = primary->grabWindow(0, 0, 0, -1, -1);
    if (root.isNull())
        return {};
    QImage image = root.toImage();
    image.setDevicePixelRatio(1.0);
    return image.copy(nativeRect);
}

} // namespace corvana::host
