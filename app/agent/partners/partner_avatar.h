#pragma once

#include "app/agent/partners/partner.h"

#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QPainter;

namespace corvana {

// The avatar drawn into `rect`: `image` round when it is loaded, else the emoji.
// Rows of long lists draw it this way instead of holding a PartnerAvatar each.
void paintPartnerAvatar(QPainter &painter, const QRect &rect, const QString &emoji, const QImage &image);

// The uploaded image of an avatar; a null image when it has none or it cannot be loaded.
QCoro::Task<QImage> fetchPartnerAvatarImage(std::optional<QString> avatar);

// A partner's avatar: an uploaded image drawn round, else (and while the
// image cannot be loaded) its preset emoji or "💬".
class PartnerAvatar : public QWidget
{
    Q_OBJECT
public:
    PartnerAvatar(const Partner &partner, int size, QWidget *parent = nullptr);

    [[nodiscard]] QString emoji() const { return m_emoji; }
    [[nodiscard]] bool showsImage() const { return !m_image.isNull(); }
    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> load(std::optional<QString> avatar);

    int m_size;
    QString m_emoji;
    QImage m_image;
};

} // namespace corvana
