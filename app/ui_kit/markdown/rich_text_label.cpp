#include "app/ui_kit/markdown/rich_text_label.h"

#include <QEvent>

namespace corvana {
namespace {
constexpr qsizetype rememberedWidths = 4;
} // namespace

RichTextLabel::RichTextLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void RichTextLabel::setRichText(const QString &html)
{
    m_heights.clear();
    setText(html);
}

int RichTextLabel::heightForWidth(int width) const
{
    for (const auto &m : m_heights) {
        if (m.width == width)
            return m.height;
    }
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() == rememberedWidths)
        m_heights.removeFirst();
    m_heights.append(Measured{width, height});
    return height;
}

bool RichTextLabel::event(QEvent *event)
{
    // Anything that changes how the text lays out forgets the measured heights.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        m_heights.clear();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

} // namespace corvana
