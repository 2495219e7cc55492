#include "app/ui_kit/markdown/grapheme_text.h"

#include <QTextBoundaryFinder>

namespace corvana {

void GraphemeText::setText(const QString &text)
{
    qsizetype start = 0;
    if (!m_ends.isEmpty() && text.size() >= m_text.size() && text.startsWith(m_text)) {
        // The last cluster may grow (a combining mark, a flag's second half), and when it is
        // half a surrogate pair it may even join the one before it (an emoji after a ZWJ).
        m_ends.removeLast();
        if (!m_ends.isEmpty())
            m_ends.removeLast();
        start = m_ends.isEmpty() ? 0 : m_ends.last();
    } else {
        m_ends.clear();
    }
    m_text = text;
    if (start >= m_text.size())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text.constData() + start, m_text.size() - start);
    for (auto b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
        m_ends.append(start + b);
}

QString GraphemeText::left(int graphemes) const
{
    if (graphemes <= 0)
        return QString();
    if (graphemes >= count())
        return m_text;
    return m_text.left(m_ends[graphemes - 1]);
}

} // namespace corvana
