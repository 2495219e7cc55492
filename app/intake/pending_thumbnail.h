#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QNetworkAccessManager;

namespace corvana {

// A thumbnail cell: the picture decoded off the UI thread at the cell's size
// and kept in a cache by path, so a rebuilt list decodes nothing twice. A
// picture that does not load shows a placeholder with an image icon.
class PendingThumbnail : public QWidget
{
    Q_OBJECT
public:
    enum class State { loading, shown, failed };

    // `path` is a local file when `local`, else a path under the API base URL.
    PendingThumbnail(QString path, bool local, QSize size, std::function<void()> onTap, QWidget *parent = nullptr);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] QSize sizeHint() const override { return m_size; }
    [[nodiscard]] static int cachedCount();
    static void clearCache();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void load();

    QString m_path;
    bool m_local;
    QSize m_size;
    std::function<void()> m_onTap;
    State m_state = State::loading;
    QImage m_image;
};

} // namespace corvana
