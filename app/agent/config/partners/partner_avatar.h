#pragma once

#include "app/agent/config/partners/partner.h"

#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvana {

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
    QCoro::Task<> load(QUrl url);

    int m_size;
    QString m_emoji;
    QImage m_image;
};

} // namespace corvana
